// The exchange behind k7_cli_command, as the C++ senders use it too: the reply goes to a sink of
// the caller's (a C text, or the C++ caller's string itself), and the exchange tells how the
// reply ended, so that a sequence of lines can stop where the service fell out of step. Private
// to the library.
#ifndef VQTCLI_CLI_EXCHANGE_H
#define VQTCLI_CLI_EXCHANGE_H

#include <vqtcli/k7_cli.h>

#include "cli/reply_sink.h"
#include "cli/socket_input.h"

namespace vqtcli {

// k7_cli_command(), which succeeds unless the outcome is Failed(), the reply gathered in
// `reply` (null: dropped). kTerminator: the reply ended on the prompt. kPromptInside: the
// prompt's text turned up inside the reply with more behind it; the reply is cut there (not
// the whole reply), and the rest was read to the real prompt and dropped, at the cost of a
// quiet period, so the connection is in step. kSilence, kEndOfStream: it ended without it, and
// the connection has been closed. kTooLong: the reply outgrew K7_CLI_MAX_READ_BYTES. errno is
// EIO after a failure.
Outcome Exchange(k7_cli_handle* handle, const char* command, ReplySink* reply, int timeout_ms);

}  // namespace vqtcli

#endif  // VQTCLI_CLI_EXCHANGE_H
