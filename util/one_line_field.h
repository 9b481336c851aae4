// Whether a value can go out inside one CLI line. A CR or LF would end the line early and let
// the rest run as further commands; a NUL would silently cut the value where the socket
// client meets it. No I/O here, so it is tested with bytes alone.
#ifndef VQTCLI_UTIL_ONE_LINE_FIELD_H
#define VQTCLI_UTIL_ONE_LINE_FIELD_H

#include <string>

namespace vqtcli {

// True when `value` holds no CR, LF or NUL byte. The empty value passes.
bool IsOneLineField(const std::string& value);

}  // namespace vqtcli

#endif  // VQTCLI_UTIL_ONE_LINE_FIELD_H
