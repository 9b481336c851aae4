// The CLI lines that describe one e-mail or SMS to the service, and the checks that keep each
// field inside its line. No I/O here, so it is tested with bytes alone.
#ifndef VQTCLI_MESSAGING_MESSAGE_LINES_H
#define VQTCLI_MESSAGING_MESSAGE_LINES_H

#include <string>
#include <vector>

namespace vqtcli {

// The fixed texts that tell an e-mail from an SMS.
struct MessageKind {
  const char* recipient_line;  // followed by the recipient
  const char* third_line;      // followed by the subject or the modem
  const char* text_line;       // ends in the BEGIN marker, followed directly by the body
  const char* end_marker;      // a line of its own after the body
  const char* submit_line;
};

extern const MessageKind kEmailKind;
extern const MessageKind kSmsKind;

// The five lines of one message, in the order they are sent. Nothing is escaped.
std::vector<std::string> MessageLines(const MessageKind& kind, const std::string& recipient,
                                      const std::string& third, const std::string& body);

// Refuses a message that would not reach the service as described: throws
// InvalidRecipientException when a recipient holds CR, LF or NUL, then
// CommandFailureException for a third field holding CR, LF or NUL, or an unsafe body
// (IsSafeBody), its `command` the line that would have gone out.
void CheckMessageFields(const MessageKind& kind, const std::vector<std::string>& recipients,
                        const std::string& third, const std::string& body);

}  // namespace vqtcli

#endif  // VQTCLI_MESSAGING_MESSAGE_LINES_H
