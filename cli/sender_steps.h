// The exchanges of an operation of several lines (an output switch, an e-mail, an SMS). The
// later lines of such an operation mean something only on the connection that took the earlier
// ones, so a line whose reply ended without the prompt (the service fell silent or closed, and
// the connection has been closed behind it) stops the operation: nothing more is sent.
// Private to the library.
#ifndef VQTCLI_CLI_SENDER_STEPS_H
#define VQTCLI_CLI_SENDER_STEPS_H

#include <string>

#include <vqtcli/transport.h>

namespace vqtcli {

// The message of the CommandFailureException that stops an operation, its `command` the line.
std::string NoAnswerMessage(const std::string& line);

struct SenderSteps {
  // As sender.tryToQueryCliCommand(line), and throws
  // CommandFailureException(NoAnswerMessage(line), line) when the reply ended without the
  // prompt.
  static std::string QueryInStep(VQTCliCommandSender& sender, const std::string& line);
  // As sender.tryToSendCliCommand(line), with the same test of how the reply ended.
  static void SendInStep(VQTCliCommandSender& sender, const std::string& line);
};

}  // namespace vqtcli

#endif  // VQTCLI_CLI_SENDER_STEPS_H
