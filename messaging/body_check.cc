/*
 * Scans a message body line by line and stops at the first line that would end it early.
 */
#include "messaging/body_check.h"

namespace vqtcli {

bool IsSafeBody(const std::string& body, const std::string& end_marker) {
  if (body.find('\0') != std::string::npos) {
    return false;
  }
  // The split at LF leaves a CR on the line, so in a CRLF body the marker looks like this.
  const std::string marker_with_cr = end_marker + '\r';
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type end = body.find('\n', start);
    const std::string line =
        body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line == end_marker || line == marker_with_cr) {
      return false;
    }
    // The last line has no LF; it was compared above before the scan ends.
    if (end == std::string::npos) {
      return true;
    }
    start = end + 1;
  }
}

}  // namespace vqtcli
