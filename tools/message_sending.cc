#include "message_sending.h"

#include <algorithm>

#include <vqtcli/vqtcli.h>

#include "failure_sentences.h"

namespace vqttool {

std::size_t LongestLine(const std::string& text) {
  std::size_t longest = 0;
  for (const std::string& line : StringSplitter().splitString(text, '\n')) {
    longest = std::max(longest, line.size());
  }
  return longest;
}

void SendMessage(const std::string& kind, const std::string& end_marker, std::size_t longest,
                 const std::function<void()>& send) {
  try {
    send();
  } catch (const InvalidRecipientException&) {
    throw RecipientsRefused(kind);
  } catch (const CommandFailureException&) {
    const CliFailure::Kind failure = CliFailure::kindOf();
    // The fields that the library also refuses once connected were judged before; only the
    // body's NUL bytes and end-marker lines are found here.
    if (failure == CliFailure::Kind::kNotSent) throw BodyNotSent(kind, end_marker);
    throw Broken(failure, "sending the " + kind + " (earlier recipients may have it)", longest);
  }
}

}  // namespace vqttool
