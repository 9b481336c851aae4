#include "inputs/input_lines.h"

#include <cstdio>

namespace vqtcli {

// Both lines are built by appending in place, without the temporaries of operator+ (the
// device's library is counted in bytes).

std::string BoardTypeLine(int slot) {
  char line[48];  // the head and tail are 36 bytes, an int at most 11
  std::snprintf(line, sizeof line, "status.device_info.slot[%d].board_type", slot);
  return line;
}

std::string StatusLine(const std::string& board_name, const std::string& slot_text,
                       const std::string& input_text) {
  std::string line("status.");
  line.append(board_name).append(slot_text).append(".input_").append(input_text);
  return line;
}

}  // namespace vqtcli
