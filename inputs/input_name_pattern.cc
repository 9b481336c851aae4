#include "inputs/input_name_pattern.h"

namespace vqtcli {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// "^\d+.\d+$" admits a name of three or more bytes that are all digits except at most one,
// which stands neither first nor last and is neither LF nor CR: with backtracking the "." can
// take any of the inner digits, so "123" matches as well as "1x2". One pass, no state beyond
// where the one non-digit was seen.
bool MatchesInputNamePattern(const std::string& name) {
  const std::size_t size = name.size();
  if (size < 3) return false;
  std::size_t separator = size;  // the non-digit's position; `size` while none was seen
  for (std::size_t i = 0; i < size; ++i) {
    if (IsDigit(name[i])) continue;
    if (separator != size) return false;  // a second non-digit
    separator = i;
  }
  if (separator == size) return true;
  const char c = name[separator];
  return separator != 0 && separator != size - 1 && c != '\n' && c != '\r';
}

}  // namespace vqtcli
