#include "messaging/recipients.h"

#include <vqtcli/exceptions.h>
#include <vqtcli/string_splitter.h>

namespace vqtcli {

std::vector<std::string> SplitRecipients(const std::string& recipients) {
  if (recipients.empty()) {
    throw InvalidRecipientException();
  }
  StringSplitter splitter;
  std::vector<std::string> pieces = splitter.splitString(recipients, ';');
  // Not reachable with today's splitter for a non-empty text; the guarantee is this rule's own.
  if (pieces.empty()) {
    throw InvalidRecipientException();
  }
  return pieces;
}

}  // namespace vqtcli
