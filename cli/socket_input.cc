#include "cli/socket_input.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace vqtcli {

namespace {

// Below this quiet period a receive timeout of three quarters of it could end after the quiet
// period (a tick late, on a kernel with 100 ticks a second): such waits are polls instead.
constexpr int kShortestTimedReceiveMs = 64;

// Waits until `fd` is readable (or closed, or in error: the next receive says which) or
// `deadline` has passed, looking at least once: kBytes, kSilence or kFailed.
Outcome WaitReadable(int fd, const Deadline& deadline) {
  pollfd p{};
  p.fd = fd;
  p.events = POLLIN;
  for (;;) {
    const long long left = deadline.RemainingNs();
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(left / 1000000000);
    wait.tv_nsec = static_cast<long>(left % 1000000000);
    const int r = ppoll(&p, 1, &wait, nullptr);
    if (r != -1) return r > 0 ? Outcome::kBytes : Outcome::kSilence;
    if (errno != EINTR) return Outcome::kFailed;
  }
}

}  // namespace

// On the library's own socket the wait is the receive itself: one blocking call, bounded by
// the socket's receive timeout, set to three quarters of the quiet period (the kernel counts it
// in its own ticks and may end it a tick early or, when long, an eighth late, so it must end
// before the quiet period does). So a short exchange is three system calls: the drain's
// receive that finds nothing (its quiet period is 0: no wait), the write, and this receive,
// which the answer ends. When it times out or a signal interrupts it, the rest of the quiet
// period, on the monotonic clock (read without entering the kernel where the system offers
// it), is waited out to the nanosecond as on any descriptor: a poll, then a receive.
Outcome SocketInput::Receive(char* into, std::size_t want, bool peek, std::size_t* got) {
  const bool timed = receive_timeout_us_ != nullptr && quiet_ms_ >= kShortestTimedReceiveMs;
  // Started by the first wait: a look that finds bytes needs no clock.
  std::optional<Deadline> deadline;
  if (timed) {
    deadline.emplace(quiet_ms_);
    if (!SetSocketTimeout(fd_, SO_RCVTIMEO, quiet_ms_ * 750LL, receive_timeout_us_)) {
      return Outcome::kFailed;
    }
  }
  // A stream is read only once the wait says it holds bytes: a read of it might block.
  bool wait = !is_socket_ || (expect_answer_ && !timed);
  expect_answer_ = false;
  int flags = (peek ? MSG_PEEK : 0) | (timed ? 0 : MSG_DONTWAIT);
  for (;;) {
    if (wait) {
      if (!deadline) deadline.emplace(quiet_ms_);
      const Outcome ready = WaitReadable(fd_, *deadline);
      if (ready != Outcome::kBytes) return ready;
    }
    const ssize_t n = is_socket_ ? recv(fd_, into, want, flags)
                                 : read(fd_, into, want < kChunkSize ? want : kChunkSize);
    if (n > 0) {
      *got = static_cast<std::size_t>(n);
      return Outcome::kBytes;
    }
    if (n == 0) return Outcome::kEndOfStream;
    const bool blocked = (flags & MSG_DONTWAIT) == 0;
    flags |= MSG_DONTWAIT;
    wait = true;
    if (errno == ENOTSOCK && is_socket_) {
      is_socket_ = false;  // nothing was taken: the same receive, the other way
    } else if (errno == EINTR) {
      wait = blocked;  // a receive that did not wait is made again at once
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return Outcome::kFailed;
    } else if (quiet_ms_ == 0) {
      return Outcome::kSilence;  // nothing waiting, no time to wait
    }
    // Otherwise nothing yet, or a descriptor in non-blocking mode that someone else emptied
    // since the wait: the wait goes on.
  }
}

bool SetSocketTimeout(int fd, int option, long long us, long long* set_us) {
  if (*set_us == us) return true;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(us / 1000000);
  tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
  if (setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) return false;
  *set_us = us;
  return true;
}

bool SocketInput::HasWaiting() const {
  pollfd p{};
  p.fd = fd_;
  p.events = POLLIN;
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

bool SocketInput::Consume(char* into, std::size_t count) {
  while (count > 0) {
    const ssize_t n = recv(fd_, into, count, MSG_DONTWAIT);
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
