// Where a named input lives, taken from its name as a read takes it.
#ifndef VQTCLI_INPUTS_INPUT_ADDRESS_H
#define VQTCLI_INPUTS_INPUT_ADDRESS_H

#include <cstddef>
#include <string>

namespace vqtcli {

// Input '01.2': slot 1, the full stop at 2. The slot text is the name before the full stop,
// the input text the name after it, each as written.
struct InputAddress {
  int slot = 0;         // the slot number that the card lookup asks for
  std::size_t dot = 0;  // where the full stop stands in the name
};

// Fills `address` and returns true when a read accepts `name`: it matches the input name
// pattern, splits at "." into exactly two fields, and its slot fits an int. Returns false,
// leaving `address` alone, for any other name. No I/O, no allocation.
bool ParseInputName(const std::string& name, InputAddress& address);

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_INPUT_ADDRESS_H
