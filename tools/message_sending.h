// What the e-mail and SMS commands share once their fields passed the checks: the send and the
// sentences of its failures.
#ifndef VQTCLI_TOOLS_MESSAGE_SENDING_H
#define VQTCLI_TOOLS_MESSAGE_SENDING_H

#include <cstddef>
#include <functional>
#include <string>

namespace vqttool {

// The longest line of `text` (split at line feeds).
std::size_t LongestLine(const std::string& text);

// Sends a message with `send`; `kind` ("e-mail" or "SMS") and `end_marker` name it in
// sentences, `longest` is the longest text it puts into one line. Throws ToolError.
void SendMessage(const std::string& kind, const std::string& end_marker, std::size_t longest,
                 const std::function<void()>& send);

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_MESSAGE_SENDING_H
