#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include <vqtcli/inputs.h>

#include "inputs/board_names.h"
#include "inputs/card_lookup.h"

void vqtcli::TellUnknownBoardType(const std::string& type) {
  // std::endl flushes the line.
  std::cout << "Unknown board type: " << type << std::endl;
}

bool CardInfoProvider::get_board_type(int slot, std::string& type) {
  // A connection of the lookup's own, closed on every path out, also when the query throws.
  const std::unique_ptr<CliCommandSender> lookup(new VQTCliCommandSender());
  std::string reply = lookup->tryToQueryCliCommand("status.device_info.slot[" +
                                                   std::to_string(slot) + "].board_type");
  type = std::move(reply);
  return true;
}

bool CardInfoProvider::get_board_type_and_name(int slot, std::string& type, std::string& name) {
  std::string reply;
  get_board_type(slot, reply);
  const bool known = vqtcli::BoardNameForType(reply, name);
  type = std::move(reply);
  return known;
}

bool CardInfoProvider::get_board_name(int slot, std::string& name) {
  std::string type;
  if (get_board_type_and_name(slot, type, name)) return true;
  vqtcli::TellUnknownBoardType(type);
  return false;
}
