// Where a named input lives, taken from its name as a read takes it.
#ifndef VQTCLI_INPUTS_INPUT_ADDRESS_H
#define VQTCLI_INPUTS_INPUT_ADDRESS_H

#include <string>

namespace vqtcli {

// Input '01.2': slot 1, slot text "01", input text "2".
struct InputAddress {
  int slot = 0;            // the slot number that the card lookup asks for
  std::string slot_text;   // as written: the status line keeps it
  std::string input_text;  // as written
};

// Fills `address` and returns true when a read accepts `name`: it matches the input name
// pattern, splits at "." into exactly two fields, and its slot fits an int. Returns false,
// leaving `address` alone, for any other name. No I/O.
bool ParseInputName(const std::string& name, InputAddress& address);

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_INPUT_ADDRESS_H
