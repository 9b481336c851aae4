// One line per event, each starting with the time it was written.
#ifndef POLL_HOST_LOG_LINE_H
#define POLL_HOST_LOG_LINE_H

#include <ostream>
#include <string>

// The current time in UTC, to the millisecond: "2024-05-01T12:00:00.250Z".
std::string Timestamp();

// Writes "TIMESTAMP TEXT" and a line feed, and flushes, so that a line is never held back
// in a buffer while the host waits for the next poll. Control bytes in TEXT (a reply's line
// break, say) are written as \n, \r, \t or \xHH, so that one event stays one line.
void WriteLine(std::ostream& out, const std::string& text);

#endif  // POLL_HOST_LOG_LINE_H
