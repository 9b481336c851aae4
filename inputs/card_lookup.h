// What the slot card lookup tells about an unknown board type: the library's one diagnostic
// line, printed where CardInfoProvider::get_board_name and the input reader meet one.
#ifndef VQTCLI_INPUTS_CARD_LOOKUP_H
#define VQTCLI_INPUTS_CARD_LOOKUP_H

#include <string>

namespace vqtcli {

// Writes "Unknown board type: " + type and an end of line to standard output, and flushes it.
void TellUnknownBoardType(const std::string& type);

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_CARD_LOOKUP_H
