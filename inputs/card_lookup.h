// A card lookup's answer, judged: the board type the device reported and the board name the
// library knows for it.
#ifndef VQTCLI_INPUTS_CARD_LOOKUP_H
#define VQTCLI_INPUTS_CARD_LOOKUP_H

#include <string>

#include <vqtcli/inputs.h>

namespace vqtcli {

// `type` as the board type, and its board name ("" for a type the library does not know).
CardInfo CardOfType(std::string type);

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_CARD_LOOKUP_H
