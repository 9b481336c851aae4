// One line per event, each starting with the time it was written.
#ifndef POLL_HOST_LOG_LINE_H
#define POLL_HOST_LOG_LINE_H

#include <ostream>
#include <string>

// Writes "TIMESTAMP TEXT" and a line feed, the time in UTC to the millisecond
// ("2024-05-01T12:00:00.250Z"), and flushes, so that a line is never held back in a buffer
// while the host waits for the next poll. TEXT is one line: input names, levels, and
// CliFailure::lineOf, which escapes what the device answered.
void WriteLine(std::ostream& out, const std::string& text);

#endif  // POLL_HOST_LOG_LINE_H
