#include "inputs/slot_number.h"

#include <climits>
#include <string_view>

namespace vqtcli {

bool ParseSlotNumber(const std::string& text, int& slot) {
  return ParseSlotNumber(text.data(), text.size(), slot);
}

bool ParseSlotNumber(const char* text, std::size_t length, int& slot) {
  if (length == 0) {
    return false;
  }
  // One pass, which ends at the first byte that is no digit or that would take the value
  // past INT_MAX: a long slot text is refused after its first significant digits.
  int value = 0;
  for (const char c : std::string_view(text, length)) {
    if (c < '0' || c > '9') {
      return false;
    }
    const int digit = c - '0';
    if (value > (INT_MAX - digit) / 10) {
      return false;
    }
    value = value * 10 + digit;
  }
  slot = value;
  return true;
}

}  // namespace vqtcli
