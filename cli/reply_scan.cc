#include "cli/reply_scan.h"

#include <cstring>

namespace vqtcli {

std::size_t FindTerminator(const char* text, std::size_t text_len, std::size_t old_len,
                           const char* terminator, std::size_t terminator_len) {
  if (terminator_len == 0) return 0;
  if (text_len < terminator_len) return kNotFound;
  // An occurrence ending inside the old text would have been found before.
  std::size_t from = old_len >= terminator_len - 1 ? old_len - (terminator_len - 1) : 0;
  const void* hit = memmem(text + from, text_len - from, terminator, terminator_len);
  if (hit == nullptr) return kNotFound;
  return static_cast<std::size_t>(static_cast<const char*>(hit) - text);
}

std::size_t BytesConsumedThroughMatch(std::size_t block_len, std::size_t match_end) {
  std::size_t chunks = match_end == 0 ? 1 : (match_end + kChunkSize - 1) / kChunkSize;
  std::size_t end = chunks * kChunkSize;
  return end < block_len ? end : block_len;
}

}  // namespace vqtcli
