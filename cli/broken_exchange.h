// The exception of a broken exchange as the senders throw it. Hosts catch it as the
// CommandFailureException it is; it also keeps how the exchange broke, which
// CliFailure::kindOf reads. Private to the library.
#ifndef VQTCLI_CLI_BROKEN_EXCHANGE_H
#define VQTCLI_CLI_BROKEN_EXCHANGE_H

#include <string>
#include <utility>

#include <vqtcli/exceptions.h>

namespace vqtcli {

class BrokenExchange : public CommandFailureException {
 public:
  BrokenExchange(std::string message_text, bool reply_outgrew_limit)
      : CommandFailureException(std::move(message_text), ""), reply_too_long(reply_outgrew_limit) {}

  // The reply outgrew K7_CLI_MAX_READ_BYTES.
  bool reply_too_long;
};

}  // namespace vqtcli

#endif  // VQTCLI_CLI_BROKEN_EXCHANGE_H
