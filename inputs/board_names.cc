/*
 * Maps a board type to the name used in status paths by scanning a constant table: "K7SER" gives
 * "sio", for instance.
 */
#include "inputs/board_names.h"

namespace vqtcli {

bool BoardNameForType(const std::string& type, std::string& name) {
  struct Card {
    const char* type;
    const char* name;
  };
  static const Card kCards[] = {{"K7ETH", "ethernet"}, {"K7LTE", "lte"}, {"K7SER", "sio"}};
  for (const Card& card : kCards) {
    if (type == card.type) {
      name = card.name;
      return true;
    }
  }
  return false;
}

}  // namespace vqtcli
