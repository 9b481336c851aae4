#include <vqtcli/inputs.h>

#include "inputs/board_names.h"

CardInfo tryToLookUpCard(int slot) {
  // The provider's lookup, on a connection of its own, without its printing name lookup.
  CardInfo card;
  CardInfoProvider().get_board_type(slot, card.boardType);
  vqtcli::BoardNameForType(card.boardType, card.boardName);
  return card;
}
