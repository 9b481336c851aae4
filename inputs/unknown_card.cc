#include "inputs/unknown_card.h"

#include <vqtcli/exceptions.h>

namespace vqtcli {

void ThrowUnknownCard(const std::string& /*type*/) {
  // The type is not part of the exception the reader throws; it is given here so that a
  // failure that carries it needs no change at the callers.
  throw CommandFailureException("Could not read board name from CLI", "");
}

}  // namespace vqtcli
