// The one read of the socket client, whatever it is for: a drain of what nobody asked for (no
// terminator, no place for the text), everything until the service falls silent (no
// terminator: what answers the empty line, the prompt), or a reply up to the prompt.
#ifndef VQTCLI_CLI_SOCKET_READ_H
#define VQTCLI_CLI_SOCKET_READ_H

#include <cstddef>

#include "cli/reply_sink.h"
#include "cli/socket_input.h"

namespace vqtcli {

// The text before the first occurrence of `terminator` (null: none) or, without it, what
// arrived until silence or end of stream; cut at the first NUL. Input is consumed as a read of
// 100-byte chunks would: the rest of the terminator's chunk is dropped, later bytes stay. With
// `reply` not null, the text is gathered in it and handed on by its Finish(). kTerminator,
// kSilence or kEndOfStream; kTooLong once more than K7_CLI_MAX_READ_BYTES came without an end
// (the terminator not counted: a reply of up to that before it is kept whole), or kFailed,
// both with errno (the reply is then not handed on).
//
// `to_the_real_end`, for an exchange's reply: when the terminator is found with more bytes
// behind it in what has arrived, it may be the prompt's text inside the reply, and the rest of
// the reply on its way. The text is still cut there, but everything is then read and dropped
// until the service falls silent (one quiet period): kPromptInside when the last bytes were the
// prompt (the reply's real end), kTerminator when they were not (the text found was the prompt,
// with bytes of no reply behind it). Bytes that come only after a quiet period, or a reply whose
// prompt's text inside ends exactly where a write of the service ends, cannot be told apart.
Outcome Read(SocketInput& input, const char* terminator, ReplySink* reply,
             bool to_the_real_end = false);

// The same, *reply receiving a new NUL-terminated text owned by the caller (and *length, when
// not null, its length) when `reply` is not null.
Outcome Read(SocketInput& input, const char* terminator, char** reply, std::size_t* length,
             bool to_the_real_end = false);

// The pure parts, tested with bytes alone.
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// The offset of the first occurrence of `terminator` (length `terminator_len`) in
// text[0, text_len), given that none lies entirely within text[0, old_len): only where a new
// one can start is searched, which keeps a whole read linear. An empty terminator matches at 0.
std::size_t FindTerminator(const char* text, std::size_t text_len, std::size_t old_len,
                           const char* terminator, std::size_t terminator_len);

// How many bytes of a received block of `block_len` bytes a read that ends on a terminator
// consumes, when the terminator ends `match_end` bytes into the block (match_end <= block_len):
// everything up to the end of the 100-byte chunk in which it was found, and at least the first
// chunk, since a search follows every chunk read.
std::size_t BytesConsumedThroughMatch(std::size_t block_len, std::size_t match_end);

}  // namespace vqtcli

#endif  // VQTCLI_CLI_SOCKET_READ_H
