#include "cli/socket_input.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "cli/quiet_period.h"
#include "cli/reply_scan.h"

namespace vqtcli {

namespace {

// Below this quiet period a receive timeout of three quarters of it could end after the quiet
// period (a tick late, on a kernel with 100 ticks a second): such waits are polls instead.
constexpr int kShortestTimedReceiveMs = 64;

// Whether a wait found the descriptor readable; when it did not, *end is how the receive ends.
bool Readable(Readiness ready, Received* end) {
  if (ready == Readiness::kReadable) return true;
  *end = ready == Readiness::kQuiet ? Received::kSilence : Received::kFailed;
  return false;
}

}  // namespace

Received SocketInput::Receive(char* into, std::size_t want, bool peek, std::size_t* got) {
  if (receive_timeout_us_ != nullptr && quiet_ms_ >= kShortestTimedReceiveMs) {
    return ReceiveFromOwnSocket(into, want, peek, got);
  }
  if (is_socket_) {
    Received result = ReceiveFromSocket(into, want, peek, got, nullptr);
    if (result != Received::kFailed || errno != ENOTSOCK) return result;
    is_socket_ = false;  // nothing was taken: the same receive, the other way
  }
  return ReceiveFromStream(into, want, got);
}

Received SocketInput::ReceiveFromSocket(char* into, std::size_t want, bool peek,
                                        std::size_t* got, const Deadline* started) {
  const int flags = MSG_DONTWAIT | (peek ? MSG_PEEK : 0);
  bool try_first = !expect_answer_;
  expect_answer_ = false;
  for (;;) {
    if (try_first) {
      ssize_t n = recv(fd_, into, want, flags);
      if (n > 0) {
        *got = static_cast<std::size_t>(n);
        return Received::kBytes;
      }
      if (n == 0) return Received::kEndOfStream;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return Received::kFailed;
      if (quiet_ms_ == 0) return Received::kSilence;  // nothing waiting, no time to wait
    }
    try_first = true;
    const Readiness ready =
        started != nullptr ? WaitReadableUntil(fd_, *started) : WaitReadable(fd_, quiet_ms_);
    Received end;
    if (!Readable(ready, &end)) return end;
  }
}

// One blocking receive, bounded by the socket's receive timeout, which is set to three quarters
// of the quiet period: the kernel counts it in its own ticks and may end it a tick early or,
// for a long one, an eighth late, so it is made to end before the quiet period does. An answer
// that comes in time, as answers do, then costs this one call. When the receive times out or a
// signal interrupts it, the rest of the quiet period, measured on the monotonic clock (read
// without entering the kernel where the system offers it), is waited out to the nanosecond as
// for any other descriptor.
Received SocketInput::ReceiveFromOwnSocket(char* into, std::size_t want, bool peek,
                                           std::size_t* got) {
  expect_answer_ = false;
  const Deadline deadline(quiet_ms_);
  if (!SetReceiveTimeout(static_cast<long long>(quiet_ms_) * 750)) return Received::kFailed;
  ssize_t n = recv(fd_, into, want, peek ? MSG_PEEK : 0);
  if (n > 0) {
    *got = static_cast<std::size_t>(n);
    return Received::kBytes;
  }
  if (n == 0) return Received::kEndOfStream;
  if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return Received::kFailed;
  expect_answer_ = true;  // nothing there a moment ago: wait before the next attempt
  return ReceiveFromSocket(into, want, peek, got, &deadline);
}

bool SocketInput::SetReceiveTimeout(long long us) {
  if (*receive_timeout_us_ == us) return true;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(us / 1000000);
  tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
  if (setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return false;
  *receive_timeout_us_ = us;
  return true;
}

Received SocketInput::ReceiveFromStream(char* into, std::size_t want, std::size_t* got) {
  expect_answer_ = false;
  if (want > kChunkSize) want = kChunkSize;
  for (;;) {
    Received end;
    if (!Readable(WaitReadable(fd_, quiet_ms_), &end)) return end;
    ssize_t n;
    do {
      n = read(fd_, into, want);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      *got = static_cast<std::size_t>(n);
      return Received::kBytes;
    }
    if (n == 0) return Received::kEndOfStream;
    // A descriptor in non-blocking mode may have been emptied by someone else meanwhile.
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Received::kFailed;
    if (quiet_ms_ == 0) return Received::kSilence;
  }
}

bool SocketInput::Consume(char* into, std::size_t count) {
  while (count > 0) {
    ssize_t n = recv(fd_, into, count, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    into += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace vqtcli
