/*
 * Asks a temporary CardInfoProvider for the slot's type and turns a failed exchange into the
 * tool's Broken error.
 */
#include "board_type.h"

#include <vqtcli/vqtcli.h>

#include "failure_sentences.h"

namespace vqttool {

std::string BoardType(int slot) {
  std::string type;
  try {
    CardInfoProvider().get_board_type(slot, type);
  } catch (const CommandFailureException&) {
    throw Broken(CliFailure::kindOf(), "looking up slot " + std::to_string(slot));
  }
  return type;
}

}  // namespace vqttool
