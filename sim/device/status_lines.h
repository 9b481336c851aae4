// The device's two status queries, taken apart without regular expressions: one pass over the
// line, constant stack, so that a line of any length and shape is judged in linear time.
#ifndef VQTCLI_SIM_STATUS_LINES_H
#define VQTCLI_SIM_STATUS_LINES_H

#include <optional>
#include <string>

namespace vqtsim {

// "status.device_info.slot[" SLOT "].board_type", the whole line, where SLOT is one or more
// digits 0-9 with an optional leading "-". Returns SLOT as written.
std::optional<std::string> ParseBoardTypeLine(const std::string& line);

struct InputStatusPath {
  std::string board;  // the board name as written, e.g. "sio"
  std::string slot;   // the slot digits as written, e.g. "01"
  std::string input;  // the input digits as written
};

// "status." BOARD SLOT ".input_" INPUT, the whole line: SLOT and INPUT one or more digits 0-9,
// BOARD at least one byte and ending in a non-digit, and none of BOARD's bytes before its last
// a line feed or carriage return. SLOT is all the digits before ".input_", so BOARD never ends
// in one. (The same lines as the ECMAScript pattern
// "status\.(.*[^0-9])([0-9]+)\.input_([0-9]+)" matched whole.)
std::optional<InputStatusPath> ParseInputStatusLine(const std::string& line);

}  // namespace vqtsim

#endif  // VQTCLI_SIM_STATUS_LINES_H
