// The board names that status paths use for the card types the host library knows.
#ifndef VQTCLI_SIM_BOARD_NAMES_H
#define VQTCLI_SIM_BOARD_NAMES_H

#include <string>

namespace vqtsim {

// "ethernet" for "K7ETH", "lte" for "K7LTE", "sio" for "K7SER"; "" for any other type.
std::string BoardNameOf(const std::string& board_type);

}  // namespace vqtsim

#endif  // VQTCLI_SIM_BOARD_NAMES_H
