#include "inputs/input_lines.h"

namespace vqtcli {

std::string BoardTypeLine(int slot) {
  return "status.device_info.slot[" + std::to_string(slot) + "].board_type";
}

std::string StatusLine(const std::string& board_name, const std::string& slot_text,
                       const std::string& input_text) {
  return "status." + board_name + slot_text + ".input_" + input_text;
}

}  // namespace vqtcli
