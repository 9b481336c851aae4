// The CommandFailureException as the library throws it. Hosts catch it as the
// CommandFailureException it is, with the message and command that the throw site gives it;
// it also keeps, from that throw site, what kind of failure it is and the device's answer it
// met, which CliFailure reads by its type. So the messages stay words for people: nothing
// reads them back. Private to the library.
#ifndef VQTCLI_CLI_LIBRARY_FAILURE_H
#define VQTCLI_CLI_LIBRARY_FAILURE_H

#include <string>
#include <utility>

#include <vqtcli/cli_failure.h>
#include <vqtcli/exceptions.h>

namespace vqtcli {

class LibraryFailure : public CommandFailureException {
 public:
  LibraryFailure(CliFailure::Kind failure_kind, std::string message_text, std::string command_text,
                 std::string device_answer = std::string())
      : CommandFailureException(std::move(message_text), std::move(command_text)),
        kind(failure_kind),
        answer(std::move(device_answer)) {}

  CliFailure::Kind kind;
  // kRefused: the device's error text; kUnknownCard: the board type the device reported. Each
  // unchanged; empty for the other kinds.
  std::string answer;
};

}  // namespace vqtcli

#endif  // VQTCLI_CLI_LIBRARY_FAILURE_H
