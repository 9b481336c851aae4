// The two CLI lines that reading an input takes: the card lookup's and the input's status line.
#ifndef VQTCLI_INPUTS_INPUT_LINES_H
#define VQTCLI_INPUTS_INPUT_LINES_H

#include <string>

namespace vqtcli {

// "status.device_info.slot[" + slot in decimal + "].board_type": slot 3 gives
// 'status.device_info.slot[3].board_type', slot -1 'status.device_info.slot[-1].board_type'.
std::string BoardTypeLine(int slot);

// "status." + board name + slot text + ".input_" + input text, the texts as written:
// 'status.sio1.input_2' for input 1.2 on a "sio" card, 'status.lte01.input_02' for '01.02'.
std::string StatusLine(const std::string& board_name, const std::string& slot_text,
                       const std::string& input_text);

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_INPUT_LINES_H
