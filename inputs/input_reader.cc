#include <string>
#include <utility>
#include <vector>

#include <vqtcli/exceptions.h>
#include <vqtcli/inputs.h>
#include <vqtcli/string_splitter.h>

#include "cli/library_failure.h"
#include "cli/line_exchange.h"
#include "inputs/card_lookup.h"
#include "inputs/input_level.h"
#include "inputs/input_lines.h"
#include "inputs/input_name_pattern.h"
#include "inputs/slot_number.h"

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

std::string VQTCliInputReader::getBoardName(int slot) {
  std::string type;
  std::string name;
  if (!vqtcli::LookUpCard(slot, type, name)) {
    // The lookup's own line first, as get_board_name prints it; the failure keeps the type.
    vqtcli::TellUnknownBoardType(type);
    throw vqtcli::LibraryFailure(CliFailure::Kind::kUnknownCard,
                                 "Could not read board name from CLI", "", std::move(type));
  }
  return name;
}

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
  // Only a reply that ended on the prompt is the input's level.
  std::string reply = vqtcli::LineExchange::QueryInStep(
      sender, vqtcli::StatusLine(info.boardName, info.slotNumber, info.inputNumber));
  if (!vqtcli::IsInputLevel(reply)) {
    throw InvalidInputStateException(std::move(reply));
  }
  return reply;
}

VQTCliInputReader::~VQTCliInputReader() = default;
