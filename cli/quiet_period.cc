/*
 * Turns a timed wait into one fixed end moment on the monotonic clock, which setting the system's
 * date does not move, and polls for what is left until then.
 */
#include "cli/quiet_period.h"

#include <poll.h>

#include <cerrno>

namespace vqtcli {

namespace {

constexpr long long kNsPerMs = 1000 * 1000;
constexpr long long kNsPerS = 1000 * kNsPerMs;

long long Ns(const timespec& t) { return t.tv_sec * kNsPerS + t.tv_nsec; }

timespec Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

}  // namespace

Deadline::Deadline(int ms) : at(Now()) {
  // Summing in nanoseconds carries into the seconds: 1500 ms from 10.7 s ends at 12.2 s, stored as
  // 12 and 200000000.
  const long long end = Ns(at) + ms * kNsPerMs;
  at.tv_sec = static_cast<time_t>(end / kNsPerS);
  at.tv_nsec = static_cast<long>(end % kNsPerS);
}

long long Deadline::RemainingNs() const {
  const long long left = Ns(at) - Ns(Now());
  return left > 0 ? left : 0;
}

Readiness WaitReadable(int fd, int timeout_ms) {
  pollfd p{};
  p.fd = fd;
  p.events = POLLIN;
  // A 0 ms deadline has already passed when checked, so WaitReadableUntil would answer kQuiet
  // without looking at the descriptor; this polls once instead.
  if (timeout_ms == 0) {
    int r;
    do {
      r = poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    return r > 0 ? Readiness::kReadable : r == 0 ? Readiness::kQuiet : Readiness::kFailed;
  }
  return WaitReadableUntil(fd, Deadline(timeout_ms));
}

Readiness WaitReadableUntil(int fd, const Deadline& deadline) {
  pollfd p{};
  p.fd = fd;
  p.events = POLLIN;
  for (;;) {
    const long long left = deadline.RemainingNs();
    // Also ends the loop when signals keep interrupting ppoll.
    if (left == 0) return Readiness::kQuiet;
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(left / kNsPerS);
    wait.tv_nsec = static_cast<long>(left % kNsPerS);
    int r = ppoll(&p, 1, &wait, nullptr);
    if (r > 0) return Readiness::kReadable;
    if (r == 0) return Readiness::kQuiet;
    if (errno != EINTR) return Readiness::kFailed;
  }
}

}  // namespace vqtcli
