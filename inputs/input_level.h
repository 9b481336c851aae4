// Which replies to an input's status query are a level.
#ifndef VQTCLI_INPUTS_INPUT_LEVEL_H
#define VQTCLI_INPUTS_INPUT_LEVEL_H

#include <string>

namespace vqtcli {

// True exactly for "high" and "low", the whole reply byte for byte.
bool IsInputLevel(const std::string& reply);

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_INPUT_LEVEL_H
