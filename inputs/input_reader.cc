#include <string>
#include <utility>
#include <vector>

#include <vqtcli/exceptions.h>
#include <vqtcli/inputs.h>
#include <vqtcli/string_splitter.h>

#include "cli/line_exchange.h"
#include "inputs/card_lookup.h"
#include "inputs/input_address.h"
#include "inputs/input_level.h"
#include "inputs/input_lines.h"
#include "inputs/input_name_pattern.h"
#include "inputs/slot_number.h"
#include "inputs/unknown_card.h"

namespace {

// The board name of the card in `slot`, looked up on a connection of the lookup's own. A card
// of a type the library does not know fails, after the lookup's line about it when `tell`.
std::string BoardNameOf(int slot, bool tell) {
  std::string type;
  std::string name;
  if (vqtcli::LookUpCard(slot, type, name)) return name;
  if (tell) vqtcli::TellUnknownBoardType(type);
  vqtcli::ThrowUnknownCard(type);
}

// The input's level, from its status line over `sender`: only a reply that ended on the prompt
// is one.
std::string ReadLevel(VQTCliCommandSender& sender, const InputInfo& info) {
  std::string reply = vqtcli::LineExchange::QueryInStep(
      sender, vqtcli::StatusLine(info.boardName, info.slotNumber, info.inputNumber));
  if (!vqtcli::IsInputLevel(reply)) {
    throw InvalidInputStateException(std::move(reply));
  }
  return reply;
}

}  // namespace

InputReader::InputReader() = default;

InputReader::InputReader(std::string name) : inputName(std::move(name)) {}

void InputReader::setInputName(std::string name) { inputName = std::move(name); }

InputReader::~InputReader() = default;

VQTInputReader::VQTInputReader(std::string name) : InputReader(std::move(name)) {}

void VQTInputReader::checkInputName() {
  if (inputName.empty() || !vqtcli::MatchesInputNamePattern(inputName)) {
    throw InvalidNameException();
  }
}

VQTCliInputReader::VQTCliInputReader() : VQTCliInputReader(std::string()) {}

VQTCliInputReader::VQTCliInputReader(std::string name) : VQTInputReader(std::move(name)) {}

void VQTCliInputReader::checkInputName() {
  // The empty name fails the pattern too, so both layers accept the same names.
  if (!vqtcli::MatchesInputNamePattern(inputName)) {
    throw InvalidNameException();
  }
}

std::vector<std::string> VQTCliInputReader::splitInputNameIntoNumbers() {
  StringSplitter splitter;
  return splitter.splitString(inputName, '.');
}

std::vector<std::string> VQTCliInputReader::getNumbersOutOfInputName() {
  std::vector<std::string> numbers = splitInputNameIntoNumbers();
  if (numbers.size() != 2) {
    throw InvalidNameException();
  }
  return numbers;
}

std::string VQTCliInputReader::getBoardName(int slot) { return BoardNameOf(slot, true); }

InputInfo VQTCliInputReader::getInputInfo() {
  std::vector<std::string> numbers = getNumbersOutOfInputName();
  int slot = 0;
  // A checked conversion: a slot beyond int would otherwise name some other slot.
  if (!vqtcli::ParseSlotNumber(numbers[0], slot)) {
    throw InvalidNameException();
  }
  InputInfo info;
  info.slotNumber = std::move(numbers[0]);
  info.boardName = getBoardName(slot);
  info.inputNumber = std::move(numbers[1]);
  return info;
}

std::string VQTCliInputReader::tryToReadInputState() {
  checkInputName();
  const InputInfo info = getInputInfo();
  return ReadLevel(sender, info);
}

VQTCliInputReader::~VQTCliInputReader() = default;

std::string tryToReadInput(const std::string& name) {
  vqtcli::InputAddress address;
  if (!vqtcli::ParseInputName(name, address)) throw InvalidNameException();
  // The reader's connection, opened before the lookup's, as a VQTCliInputReader's is.
  VQTCliCommandSender sender;
  InputInfo info;
  info.slotNumber.assign(name, 0, address.dot);
  info.boardName = BoardNameOf(address.slot, false);
  info.inputNumber.assign(name, address.dot + 1, std::string::npos);
  return ReadLevel(sender, info);
}
