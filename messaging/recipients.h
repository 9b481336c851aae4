// The recipient list rule shared by the e-mail and SMS senders.
#ifndef VQTCLI_MESSAGING_RECIPIENTS_H
#define VQTCLI_MESSAGING_RECIPIENTS_H

#include <string>
#include <vector>

namespace vqtcli {

// `recipients` split at ";", in order, untrimmed, never empty. Throws
// InvalidRecipientException when there is no recipient.
std::vector<std::string> SplitRecipients(const std::string& recipients);

}  // namespace vqtcli

#endif  // VQTCLI_MESSAGING_RECIPIENTS_H
