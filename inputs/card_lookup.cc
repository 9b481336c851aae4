/*
 * Chains the type query and the name table, so one exchange yields both results.
 */
#include "inputs/card_lookup.h"

#include <utility>

#include <vqtcli/inputs.h>

#include "inputs/board_names.h"

namespace vqtcli {

bool LookUpCard(int slot, std::string& type, std::string& name) {
  // A local, so that a query that throws leaves `type` as it was.
  std::string reply;
  CardInfoProvider().get_board_type(slot, reply);
  const bool known = BoardNameForType(reply, name);
  type = std::move(reply);
  return known;
}

}  // namespace vqtcli
