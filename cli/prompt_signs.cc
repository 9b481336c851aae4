#include "cli/prompt_signs.h"

#include <cstring>

namespace vqtcli {

bool MayHoldMoreThanThePrompt(const char* text, std::size_t len) {
  // The same bytes twice at the end: the prompt of the greeting, then the answer's.
  for (std::size_t tail = 1; tail <= len / 2 && tail <= kLongestSignedPrompt; ++tail) {
    if (std::memcmp(text + len - 2 * tail, text + len - tail, tail) == 0) return true;
  }
  // A short end of the prompt, then the prompt: the text begins with what it ends with.
  if (len > 2 * kLongestSignedPrompt) return false;
  for (std::size_t border = 1; 2 * border < len; ++border) {
    if (std::memcmp(text, text + len - border, border) == 0) return true;
  }
  return false;
}

}  // namespace vqtcli
