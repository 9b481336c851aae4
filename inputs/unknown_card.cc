#include "inputs/unknown_card.h"

#include "cli/library_failure.h"

namespace vqtcli {

void ThrowUnknownCard(const std::string& type) {
  throw LibraryFailure(CliFailure::Kind::kUnknownCard, "Could not read board name from CLI", "",
                       type);
}

}  // namespace vqtcli
