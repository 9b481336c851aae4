#include "inputs/input_address.h"

#include <utility>
#include <vector>

#include <vqtcli/inputs.h>
#include <vqtcli/string_splitter.h>

#include "inputs/input_name_pattern.h"
#include "inputs/slot_number.h"

namespace vqtcli {

bool ParseInputName(const std::string& name, InputAddress& address) {
  // The same three steps as VQTCliInputReader's read: the pattern, the split, the slot.
  if (!MatchesInputNamePattern(name)) return false;
  std::vector<std::string> fields = StringSplitter().splitString(name, '.');
  int slot = 0;
  if (fields.size() != 2 || !ParseSlotNumber(fields[0], slot)) return false;
  address.slot = slot;
  address.slot_text = std::move(fields[0]);
  address.input_text = std::move(fields[1]);
  return true;
}

}  // namespace vqtcli

bool isValidInputName(const std::string& name) {
  vqtcli::InputAddress address;
  return vqtcli::ParseInputName(name, address);
}
