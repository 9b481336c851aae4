// The pure part of reading a reply: where the terminator is, and how much of a block of
// received bytes a read consumes. No I/O here, so it is tested with bytes alone.
#ifndef VQTCLI_CLI_REPLY_SCAN_H
#define VQTCLI_CLI_REPLY_SCAN_H

#include <cstddef>

namespace vqtcli {

// Input is consumed as if read in chunks of this many bytes.
constexpr std::size_t kChunkSize = 100;

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Returns the offset of the first occurrence of `terminator` (length `terminator_len`) in
// text[0, text_len), given that none occurs entirely within text[0, old_len): only the places
// where a new occurrence can start are searched, which keeps a whole read linear.
// An empty terminator matches at 0. Returns kNotFound when there is none.
std::size_t FindTerminator(const char* text, std::size_t text_len, std::size_t old_len,
                           const char* terminator, std::size_t terminator_len);

// How many bytes of a received block of `block_len` bytes a read that ends on a terminator
// consumes, when the terminator ends `match_end` bytes into the block (match_end <= block_len):
// everything up to the end of the 100-byte chunk in which the terminator was found, and at
// least the first chunk, since a search follows every chunk read.
std::size_t BytesConsumedThroughMatch(std::size_t block_len, std::size_t match_end);

}  // namespace vqtcli

#endif  // VQTCLI_CLI_REPLY_SCAN_H
