// The board type the device reports for a slot, by a card lookup of the tool's own.
#ifndef VQTCLI_TOOLS_BOARD_TYPE_H
#define VQTCLI_TOOLS_BOARD_TYPE_H

#include <string>

namespace vqttool {

// Throws ToolError (Broken) when the lookup's exchange fails.
std::string BoardType(int slot);

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_BOARD_TYPE_H
