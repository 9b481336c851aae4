// The exchange behind k7_cli_command, as the C++ senders use it: it also tells the reply's
// length, so that the reply is copied without measuring it again, and how the reply ended, so
// that a sequence of lines can stop where the service fell out of step. Private to the library.
#ifndef VQTCLI_CLI_EXCHANGE_H
#define VQTCLI_CLI_EXCHANGE_H

#include <vqtcli/k7_cli.h>

#include <cstddef>

#include "cli/socket_input.h"

namespace vqtcli {

// k7_cli_command(), which succeeds unless the outcome is Failed(); on success *length (when
// not null) = strlen(*reply) when `reply` is not null. kTerminator: the reply ended on the
// prompt. kPromptInside: the prompt's text turned up inside the reply with more behind it; the
// reply is cut there (not the whole reply), and the rest was read to the real prompt and
// dropped, at the cost of a quiet period, so the connection is in step. kSilence, kEndOfStream: it ended without it, and the connection has been closed.
// kTooLong: the reply outgrew K7_CLI_MAX_READ_BYTES. errno is EIO after a failure.
Outcome Exchange(k7_cli_handle* handle, const char* command, char** reply, std::size_t* length,
                 int timeout_ms);

}  // namespace vqtcli

#endif  // VQTCLI_CLI_EXCHANGE_H
