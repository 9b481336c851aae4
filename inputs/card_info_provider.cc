#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include <vqtcli/inputs.h>

#include "cli/line_exchange.h"
#include "inputs/board_names.h"
#include "inputs/card_lookup.h"
#include "inputs/input_lines.h"

void vqtcli::TellUnknownBoardType(const std::string& type) {
  // std::endl flushes the line.
  std::cout << "Unknown board type: " << type << std::endl;
}

bool CardInfoProvider::get_board_type(int slot, std::string& type) {
  // A connection of the lookup's own, closed on every path out, also when the query throws.
  const std::unique_ptr<VQTCliCommandSender> lookup(new VQTCliCommandSender());
  // Only a reply that ended on the prompt is the card's type: one that did not may be a late
  // greeting's rest or the start of a longer text, and would name a wrong board.
  std::string reply = vqtcli::LineExchange::QueryInStep(*lookup, vqtcli::BoardTypeLine(slot));
  type = std::move(reply);
  return true;
}

bool vqtcli::LookUpCard(int slot, std::string& type, std::string& name) {
  std::string reply;
  CardInfoProvider().get_board_type(slot, reply);
  const bool known = vqtcli::BoardNameForType(reply, name);
  type = std::move(reply);
  return known;
}

bool CardInfoProvider::get_board_name(int slot, std::string& name) {
  std::string type;
  if (vqtcli::LookUpCard(slot, type, name)) return true;
  vqtcli::TellUnknownBoardType(type);
  return false;
}
