#include "inputs/input_lines.h"

#include <charconv>

namespace vqtcli {

// Both lines are built by appending in place, without the temporaries of operator+ (the
// device's library is counted in bytes).

std::string BoardTypeLine(int slot) {
  static const char kHead[] = "status.device_info.slot[";
  char digits[12];  // an int in decimal: at most 11 bytes, the sign included
  const char* end = std::to_chars(digits, digits + sizeof digits, slot).ptr;
  std::string line(kHead, sizeof kHead - 1);
  line.append(digits, static_cast<std::size_t>(end - digits)).append("].board_type");
  return line;
}

std::string StatusLine(const std::string& board_name, const std::string& slot_text,
                       const std::string& input_text) {
  std::string line("status.");
  line.append(board_name).append(slot_text).append(".input_").append(input_text);
  return line;
}

}  // namespace vqtcli
