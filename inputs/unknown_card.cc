/*
 * Splits the report of an unknown board type into a printing step and a throwing step, so that a
 * caller can raise the failure without printing anything.
 */
#include "inputs/unknown_card.h"

#include <iostream>

#include "cli/library_failure.h"

namespace vqtcli {

void TellUnknownBoardType(const std::string& type) {
  // std::endl flushes the line.
  std::cout << "Unknown board type: " << type << std::endl;
}

void ThrowUnknownCard(const std::string& type) {
  throw LibraryFailure(CliFailure::Kind::kUnknownCard, "Could not read board name from CLI", "",
                       type);
}

}  // namespace vqtcli
