#include "sim/loop/poll_loop.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "sim/loop/listener.h"

namespace vqtsim {

std::size_t PollRound::Watch(int fd, short events) {
  fds_.push_back(pollfd{fd, events, 0});
  return fds_.size() - 1;
}

void PollRound::WakeBy(Clock::time_point at) {
  if (!wake_at_ || at < *wake_at_) wake_at_ = at;
}

void PollRound::Begin(Clock::time_point now, int control_fd) {
  now_ = now;
  fds_.clear();
  wake_at_.reset();
  Watch(control_fd, POLLIN);
}

bool PollRound::Poll() {
  // To the microsecond: the replay keeps recorded delays as precisely as the clock allows.
  timespec timeout{};
  timespec* wait = nullptr;
  if (wake_at_) {
    const auto left = std::max(*wake_at_ - Clock::now(), Clock::duration::zero());
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timeout.tv_sec = static_cast<time_t>(nanos / 1000000000);
    timeout.tv_nsec = static_cast<long>(nanos % 1000000000);
    wait = &timeout;
  }
  if (ppoll(fds_.data(), fds_.size(), wait, nullptr) >= 0) return true;
  if (errno == EINTR) return false;
  throw std::runtime_error(std::string("poll failed: ") + std::strerror(errno));
}

PollLoop::~PollLoop() { Close(); }

void PollLoop::Close() {
  StopListening();
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
}

void PollLoop::Listen(const std::string& path) {
  listen_fd_ = ListenOn(path);
  path_ = path;
}

void PollLoop::StopListening() {
  if (listen_fd_ >= 0) close(listen_fd_);
  listen_fd_ = -1;
}

void PollLoop::Run(Server& server) {
  PollRound round;
  while (!control_.Stopping()) {
    round.Begin(Clock::now(), control_.fd());
    if (!server.Prepare(round)) return;
    if (accept_again_at_ && round.now() >= *accept_again_at_) accept_again_at_.reset();
    // Out of descriptors, the listener is not polled: its waiting connection would make poll
    // return at once, again and again.
    const bool accepting = listen_fd_ >= 0 && !accept_again_at_;
    const std::size_t listener = round.Watch(accepting ? listen_fd_ : -1, POLLIN);
    if (listen_fd_ >= 0 && accept_again_at_) round.WakeBy(*accept_again_at_);
    server.Watch(round);
    if (!round.Poll()) continue;
    if (round.Revents(0) != 0) control_.Clear();
    if (accepting && round.Revents(listener) != 0) AcceptAll(server);
    server.Handle(round);
  }
}

void PollLoop::AcceptAll(Server& server) {
  while (listen_fd_ >= 0) {
    const int fd = AcceptNext(listen_fd_, &accept_again_at_);
    if (fd < 0) return;  // out of descriptors, the rest wait in the backlog until one frees
    server.Accept(fd);
  }
}

}  // namespace vqtsim
