#include "inputs/input_address.h"

#include <vqtcli/inputs.h>

#include "inputs/input_name_pattern.h"
#include "inputs/slot_number.h"

namespace vqtcli {

bool ParseInputName(const std::string& name, InputAddress& address) {
  // The read's three steps: the pattern, the split at "." into two fields, the slot. A name
  // that matches the pattern holds digits and at most one other byte, neither first nor last;
  // it splits into two fields exactly when that byte is the full stop.
  if (!MatchesInputNamePattern(name)) return false;
  const std::size_t dot = name.find('.');
  int slot = 0;
  if (dot == std::string::npos || !ParseSlotNumber(name.data(), dot, slot)) return false;
  address.slot = slot;
  address.dot = dot;
  return true;
}

}  // namespace vqtcli

bool isValidInputName(const std::string& name) {
  vqtcli::InputAddress address;
  return vqtcli::ParseInputName(name, address);
}
