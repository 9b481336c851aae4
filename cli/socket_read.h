// The three reads of the socket client, by what they are for: draining what nobody asked for,
// taking everything until the service falls silent (what answers the empty line: the prompt),
// and reading a reply up to the prompt. Each consumes its input as a read of 100-byte chunks
// would, and each fails with EMSGSIZE once it has taken in more than K7_CLI_MAX_READ_BYTES
// without ending; for a reply read, the terminator is not counted: a reply of up to
// K7_CLI_MAX_READ_BYTES before it is kept whole.
#ifndef VQTCLI_CLI_SOCKET_READ_H
#define VQTCLI_CLI_SOCKET_READ_H

#include <cstddef>

#include "cli/socket_input.h"

namespace vqtcli {

// How a read that succeeded ended.
enum class ReadEnd {
  kTerminator,   // on the terminator: the service is in step
  kSilence,      // on a quiet period
  kEndOfStream,  // on the peer's close
};

// Where a read's text goes: with `reply` null nothing is handed out; otherwise *reply receives
// a new NUL-terminated text owned by the caller (and *length, when not null, its length).
struct ReadResult {
  char** reply = nullptr;
  std::size_t* length = nullptr;
  ReadEnd end = ReadEnd::kSilence;
};

// Drops everything until silence or end of stream. 1, or 0 with errno.
int Drain(SocketInput& input, ReadResult& result);

// Everything until silence or end of stream, cut at the first NUL. 1, or 0 with errno
// (*result.reply is then not written).
int ReadUntilQuiet(SocketInput& input, ReadResult& result);

// The text before the first occurrence of `terminator`, cut at the first NUL; the rest of the
// terminator's chunk is dropped, later bytes stay in the socket. Without the terminator, what
// arrived until silence or end of stream. 1, or 0 with errno (*result.reply not written).
int ReadReply(SocketInput& input, const char* terminator, ReadResult& result);

}  // namespace vqtcli

#endif  // VQTCLI_CLI_SOCKET_READ_H
