#include "inputs/slot_number.h"

#include <charconv>
#include <system_error>

namespace vqtcli {

bool ParseSlotNumber(const std::string& text, int& slot) {
  // from_chars would accept a leading "-"; the slot text of a valid name never has one.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  int value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value, 10);
  if (result.ec != std::errc() || result.ptr != end) {
    return false;
  }
  slot = value;
  return true;
}

}  // namespace vqtcli
