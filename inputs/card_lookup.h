// The slot card lookup that the public lookups and the input reader share: one query that
// tells the type and the name.
#ifndef VQTCLI_INPUTS_CARD_LOOKUP_H
#define VQTCLI_INPUTS_CARD_LOOKUP_H

#include <string>

namespace vqtcli {

// One lookup for both, printing nothing: replaces `type` as CardInfoProvider::get_board_type
// does and, for a known board type, sets `name` to its board name and returns true; for an
// unknown one leaves `name` unchanged and returns false. Throws what get_board_type throws;
// `type` and `name` are then unchanged.
bool LookUpCard(int slot, std::string& type, std::string& name);

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_CARD_LOOKUP_H
