// The body of an e-mail or SMS: from --text, or else from standard input.
#ifndef VQTCLI_TOOLS_MESSAGE_BODY_H
#define VQTCLI_TOOLS_MESSAGE_BODY_H

#include <cstddef>
#include <string>

namespace vqttool {

// The longest body the tool sends, in bytes: the simulator's line limit, so that a body the
// tool refuses could not have been taken by the simulator either. Longer bodies are refused
// before anything is read beyond the limit or sent.
constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 20;

// The body for a message of `kind` ("e-mail" or "SMS"): `text` when `from_text` is set, else
// standard input until its end, less one final line feed. When standard input is a terminal,
// first says so on standard error. Throws ToolError (status 5) for a body over kMaxBodyBytes,
// and (status 1) when standard input cannot be read.
std::string MessageBody(bool from_text, const std::string& text, const std::string& kind);

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_MESSAGE_BODY_H
