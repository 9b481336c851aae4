// Waiting out a quiet period: how long the service may stay silent before a read ends. A signal
// that interrupts the wait does not end it; the wait resumes with the time that remained.
#ifndef VQTCLI_CLI_QUIET_PERIOD_H
#define VQTCLI_CLI_QUIET_PERIOD_H

#include <time.h>

namespace vqtcli {

// The moment a quiet period of `ms` milliseconds that starts now ends.
struct Deadline {
  explicit Deadline(int ms);
  // Nanoseconds left, 0 once it has passed.
  long long RemainingNs() const;

  timespec at;
};

enum class Readiness { kReadable, kQuiet, kFailed };

// Waits until `fd` is readable (or closed, or in error: the next receive says which) or
// `timeout_ms` (>= 0) have passed without it. kFailed leaves errno as the wait set it.
Readiness WaitReadable(int fd, int timeout_ms);

// The same until `deadline`, to the nanosecond.
Readiness WaitReadableUntil(int fd, const Deadline& deadline);

}  // namespace vqtcli

#endif  // VQTCLI_CLI_QUIET_PERIOD_H
