#include "inputs/card_lookup.h"

#include <utility>

#include <vqtcli/transport.h>

#include "inputs/board_names.h"
#include "inputs/input_lines.h"

namespace vqtcli {

CardInfo CardOfType(std::string type) {
  CardInfo card;
  BoardNameForType(type, card.boardName);
  card.boardType = std::move(type);
  return card;
}

}  // namespace vqtcli

CardInfo tryToLookUpCard(int slot) {
  // A connection of the lookup's own, as CardInfoProvider's, closed on every path out.
  VQTCliCommandSender lookup;
  return vqtcli::CardOfType(lookup.tryToQueryCliCommand(vqtcli::BoardTypeLine(slot)));
}
