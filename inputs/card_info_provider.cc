#include <memory>
#include <string>
#include <utility>

#include <vqtcli/inputs.h>

#include "cli/line_exchange.h"
#include "inputs/card_lookup.h"
#include "inputs/input_lines.h"
#include "inputs/unknown_card.h"

bool CardInfoProvider::get_board_type(int slot, std::string& type) {
  // A connection of the lookup's own, closed on every path out, also when the query throws.
  const std::unique_ptr<VQTCliCommandSender> lookup(new VQTCliCommandSender());
  // Only a reply that ended on the prompt is the card's type: one that did not may be a late
  // greeting's rest or the start of a longer text, and would name a wrong board.
  std::string reply = vqtcli::LineExchange::QueryInStep(*lookup, vqtcli::BoardTypeLine(slot));
  type = std::move(reply);
  return true;
}

bool CardInfoProvider::get_board_name(int slot, std::string& name) {
  std::string type;
  if (vqtcli::LookUpCard(slot, type, name)) return true;
  vqtcli::TellUnknownBoardType(type);
  return false;
}

CardInfo tryToLookUpCard(int slot) {
  // The provider's lookup, on a connection of its own, without its printing name lookup.
  CardInfo card;
  vqtcli::LookUpCard(slot, card.boardType, card.boardName);
  return card;
}
