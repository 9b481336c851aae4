// A line exchanged over a sender's connection, and how its reply ended: what the sender's own
// methods do, and what the operations of several lines (an output switch, an e-mail, an SMS)
// do in step. The later lines of such an operation mean something only on the connection that
// took the earlier ones, so a line whose reply ended without the prompt (the service fell
// silent or closed, and the connection has been closed behind it) stops the operation: nothing
// more is sent. Private to the library.
#ifndef VQTCLI_CLI_LINE_EXCHANGE_H
#define VQTCLI_CLI_LINE_EXCHANGE_H

#include <string>

#include <vqtcli/transport.h>

#include "cli/socket_input.h"

namespace vqtcli {

// The message of the CommandFailureException that stops an operation, its `command` the line.
std::string NoAnswerMessage(const std::string& line);

struct LineExchange {
  // sender.tryToQueryCliCommand(line) and sender.tryToSendCliCommand(line), telling in *end
  // how the reply ended (kTerminator: on the prompt).
  static std::string Query(VQTCliCommandSender& sender, const std::string& line, Outcome* end);
  static void Send(VQTCliCommandSender& sender, const std::string& line, Outcome* end);

  // The same, and throws CommandFailureException(NoAnswerMessage(line), line) when the reply
  // ended without the prompt: for a query also when it was cut at the prompt's text inside it
  // (kPromptInside), since it is then not the whole answer; a send drops its reply anyway.
  static std::string QueryInStep(VQTCliCommandSender& sender, const std::string& line);
  static void SendInStep(VQTCliCommandSender& sender, const std::string& line);
};

}  // namespace vqtcli

#endif  // VQTCLI_CLI_LINE_EXCHANGE_H
