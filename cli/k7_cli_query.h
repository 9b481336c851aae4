// The exchange behind k7_cli_command, as the C++ senders use it: it also tells the reply's
// length, so that the reply is copied without measuring it again, and how the reply ended, so
// that a sequence of lines can stop where the service fell out of step. Private to the library.
#ifndef VQTCLI_CLI_K7_CLI_QUERY_H
#define VQTCLI_CLI_K7_CLI_QUERY_H

#include <vqtcli/k7_cli.h>

#include <cstddef>

namespace vqtcli {

enum class ExchangeEnd {
  kInStep,     // the reply ended on the prompt
  kOutOfStep,  // it ended on silence or at end of stream; the connection has been closed
  kTooLong,    // the exchange failed: the reply outgrew K7_CLI_MAX_READ_BYTES
  kFailed,     // the exchange failed otherwise
};

// k7_cli_command(); on success *length (when not null) = strlen(*reply) when `reply` is not
// null, and *end (when not null) tells how the exchange ended, on failure too.
int Exchange(k7_cli_handle* handle, const char* command, char** reply, std::size_t* length,
             int timeout_ms, ExchangeEnd* end);

}  // namespace vqtcli

#endif  // VQTCLI_CLI_K7_CLI_QUERY_H
