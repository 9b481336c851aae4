#include "cli/reply_scan.h"

#include <cstring>

namespace vqtcli {

namespace {

// How often a byte turns up in CLI output, roughly: letters, digits and white space most,
// common punctuation less, anything else seldom.
int Commonness(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
      c == '\n' || c == '\r' || c == '\t') {
    return 2;
  }
  return std::strchr(".,:;-_/=()[]'\"", c) != nullptr ? 1 : 0;
}

// The terminator's byte that the search looks for first: the one least likely in a reply, so
// that the vectorised memchr runs over long stretches before a candidate needs a comparison.
std::size_t KeyIndex(const char* terminator, std::size_t terminator_len) {
  std::size_t key = 0;
  for (std::size_t i = 1; i < terminator_len; ++i) {
    if (Commonness(static_cast<unsigned char>(terminator[i])) <
        Commonness(static_cast<unsigned char>(terminator[key]))) {
      key = i;
    }
  }
  return key;
}

// Comparisons that candidates may cost beyond one terminator's length per byte passed over
// before the search hands over to memmem, whose time is linear whatever the text.
constexpr std::size_t kCandidateAllowance = 4096;

}  // namespace

std::size_t FindTerminator(const char* text, std::size_t text_len, std::size_t old_len,
                           const char* terminator, std::size_t terminator_len) {
  if (terminator_len == 0) return 0;
  if (text_len < terminator_len) return kNotFound;
  // An occurrence ending inside the old text would have been found before.
  const std::size_t from = old_len >= terminator_len - 1 ? old_len - (terminator_len - 1) : 0;
  if (from > text_len - terminator_len) return kNotFound;

  // Occurrences start in [from, last_start]; the key byte of one sits `key` bytes further.
  const std::size_t key = KeyIndex(terminator, terminator_len);
  const std::size_t last_start = text_len - terminator_len;
  const char key_byte = terminator[key];
  std::size_t start = from;
  std::size_t allowance = kCandidateAllowance;
  while (start <= last_start) {
    const void* hit = std::memchr(text + start + key, key_byte, last_start - start + 1);
    if (hit == nullptr) return kNotFound;
    const std::size_t candidate =
        static_cast<std::size_t>(static_cast<const char*>(hit) - text) - key;
    if (std::memcmp(text + candidate, terminator, terminator_len) == 0) return candidate;
    // A text full of key bytes would make this quadratic in the terminator's length; past the
    // allowance the rest goes to memmem.
    allowance += candidate - start;
    if (allowance < terminator_len) {
      const void* found =
          memmem(text + candidate + 1, text_len - candidate - 1, terminator, terminator_len);
      if (found == nullptr) return kNotFound;
      return static_cast<std::size_t>(static_cast<const char*>(found) - text);
    }
    allowance -= terminator_len;
    start = candidate + 1;
  }
  return kNotFound;
}

std::size_t BytesConsumedThroughMatch(std::size_t block_len, std::size_t match_end) {
  std::size_t chunks = match_end == 0 ? 1 : (match_end + kChunkSize - 1) / kChunkSize;
  std::size_t end = chunks * kChunkSize;
  return end < block_len ? end : block_len;
}

}  // namespace vqtcli
