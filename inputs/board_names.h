// The board types the library knows, and the board names the status paths use for them.
#ifndef VQTCLI_INPUTS_BOARD_NAMES_H
#define VQTCLI_INPUTS_BOARD_NAMES_H

#include <string>

namespace vqtcli {

// Sets `name` for a known board type ("K7ETH", "K7LTE", "K7SER"; the whole text, byte for
// byte) and returns true; returns false and leaves `name` alone for any other text.
bool BoardNameForType(const std::string& type, std::string& name);

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_BOARD_NAMES_H
