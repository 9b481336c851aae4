#include <vqtcli/inputs.h>

#include "inputs/card_lookup.h"

CardInfo tryToLookUpCard(int slot) {
  // The provider's lookup, on a connection of its own, without its printing name lookup.
  CardInfo card;
  vqtcli::LookUpCard(slot, card.boardType, card.boardName);
  return card;
}
