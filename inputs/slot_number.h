// The slot number of an input name's slot text.
#ifndef VQTCLI_INPUTS_SLOT_NUMBER_H
#define VQTCLI_INPUTS_SLOT_NUMBER_H

#include <cstddef>
#include <string>

namespace vqtcli {

// Stores in `slot` the decimal value of `text` (leading zeros do not count: "01" gives 1) and
// returns true; returns false, leaving `slot` alone, when `text` is empty, holds anything but
// the digits 0-9, or its value does not fit an int.
bool ParseSlotNumber(const std::string& text, int& slot);
// The same for the `length` bytes at `text`.
bool ParseSlotNumber(const char* text, std::size_t length, int& slot);

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_SLOT_NUMBER_H
