// The slot card lookup's shared parts: one lookup that tells the type and the name, and the
// library's one diagnostic line for an unknown board type, printed where
// CardInfoProvider::get_board_name and the input reader meet one.
#ifndef VQTCLI_INPUTS_CARD_LOOKUP_H
#define VQTCLI_INPUTS_CARD_LOOKUP_H

#include <string>

namespace vqtcli {

// Writes "Unknown board type: " + type and an end of line to standard output, and flushes it.
void TellUnknownBoardType(const std::string& type);

// One lookup for both, printing nothing: replaces `type` as CardInfoProvider::get_board_type
// does and, for a known board type, sets `name` to its board name and returns true; for an
// unknown one leaves `name` unchanged and returns false. Throws what get_board_type throws;
// `type` and `name` are then unchanged.
bool LookUpCard(int slot, std::string& type, std::string& name);

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_CARD_LOOKUP_H
