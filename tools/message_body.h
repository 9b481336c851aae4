// The body of an e-mail or SMS: from --text, or else from standard input.
#ifndef VQTCLI_TOOLS_MESSAGE_BODY_H
#define VQTCLI_TOOLS_MESSAGE_BODY_H

#include <string>

#include "body_limit.h"

namespace vqttool {

// The body for a message of `kind` ("e-mail" or "SMS"): `text` when `from_text` is set, else
// standard input until its end, less one final line feed. When standard input is a terminal,
// first says so on standard error. Throws ToolError (status 5) for a body over kMaxBodyBytes,
// and (status 1) when standard input cannot be read.
std::string MessageBody(bool from_text, const std::string& text, const std::string& kind);

// The help of --text, which gives the body.
std::string BodyHelp();

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_MESSAGE_BODY_H
