// The recipient list rule as hosts ask it. A source of its own, so that the rule is not copied
// into this function: the senders keep calling the rule directly.
#include <string>
#include <vector>

#include <vqtcli/messaging.h>

#include "messaging/recipients.h"

std::vector<std::string> splitRecipients(const std::string& recipients) {
  return vqtcli::SplitRecipients(recipients);
}
