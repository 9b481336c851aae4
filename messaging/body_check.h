// Whether a message body can go out between its BEGIN and END markers. The service ends the
// body at the first line that equals the END marker and runs every line after it as a command,
// so such a line inside the body would inject commands; a NUL would silently cut the body.
// No I/O here, so it is tested with bytes alone.
#ifndef VQTCLI_MESSAGING_BODY_CHECK_H
#define VQTCLI_MESSAGING_BODY_CHECK_H

#include <string>

namespace vqtcli {

// True when `body` holds no NUL and none of its lines (split at LF; the first is the one that
// follows the BEGIN marker on the text line) equals `end_marker`, alone or with one CR after.
bool IsSafeBody(const std::string& body, const std::string& end_marker);

}  // namespace vqtcli

#endif  // VQTCLI_MESSAGING_BODY_CHECK_H
