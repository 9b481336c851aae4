#include "sim/recorder/proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "sim/recorder/recording_file.h"
#include "sim/loop/server_limits.h"

namespace vqtsim {
namespace {

Side Other(Side side) { return side == Side::kClient ? Side::kService : Side::kClient; }

std::string ErrorText(int error) { return std::strerror(error); }

// Sends `size` bytes from `bytes` without blocking, counting them in `sent`; false, with errno
// set, when the peer can no longer be written to.
bool SendSome(int fd, const char* bytes, std::size_t size, std::size_t& sent) {
  while (sent < size) {
    // MSG_NOSIGNAL: a side that went away must not end the proxy by SIGPIPE.
    const ssize_t n = send(fd, bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Sends what `pending` still holds; once all of it is out, its memory is given back, so that
// an idle connection holds nothing.
bool SendPending(int fd, std::string& pending, std::size_t& written) {
  if (!SendSome(fd, pending.data(), pending.size(), written)) return false;
  if (written == pending.size()) {
    std::string().swap(pending);
    written = 0;
  }
  return true;
}

}  // namespace

Proxy::Proxy(ProxyOptions options) : options_(std::move(options)), buffer_(kProxyReadBytes) {
  if (options_.target_path.empty()) throw std::runtime_error("the proxy needs a target socket");
  if (options_.target_path.size() >= sizeof(sockaddr_un::sun_path)) {
    throw std::runtime_error("the target socket path must hold at most " +
                             std::to_string(sizeof(sockaddr_un::sun_path) - 1) +
                             " bytes: " + options_.target_path);
  }
  loop_.Listen(options_.socket_path);
  if (options_.recording_path.empty()) return;
  // Should this throw, the loop closes the listener and removes the socket file.
  const int fd = CreateRecordingFile(options_.recording_path, options_.replace_recording);
  recording_ = std::make_unique<RecordingWriter>(
      fd, options_.recording_path, options_.target_path,
      [program = options_.program](const std::string& sentence) {
        // One write, so that the sentence stays whole beside what other threads write.
        const std::string line = program + ": " + sentence + "\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
      });
}

Proxy::~Proxy() {
  for (auto& pair : pairs_) CloseBoth(*pair);
  loop_.Close();
  FinishRecording();
}

bool Proxy::FinishRecording() {
  if (!recording_) return recording_complete_;
  recording_complete_ = recording_->Close();
  recording_.reset();
  return recording_complete_;
}

void Proxy::Stop() { loop_.Stop(); }

void Proxy::StopWhenIdle(std::chrono::milliseconds at_most) {
  idle_deadline_.store((Clock::now() + at_most).time_since_epoch().count());
  stop_when_idle_.store(true);
  loop_.Wake();
}

void Proxy::Run() { loop_.Run(*this); }

bool Proxy::Prepare(PollRound& round) {
  const Clock::time_point now = round.now();
  if (stop_when_idle_.load()) {
    if (pairs_.empty() || now.time_since_epoch().count() >= idle_deadline_.load()) return false;
    round.WakeBy(Clock::time_point{Clock::duration(idle_deadline_.load())});
  }
  for (auto& pair : pairs_) {
    if (pair->connect_again_at && now >= *pair->connect_again_at) ConnectTarget(*pair);
  }
  return true;
}

void Proxy::Watch(PollRound& round) {
  polled_.clear();
  for (auto& pair : pairs_) {
    if (pair->done) continue;
    if (pair->connect_again_at) round.WakeBy(*pair->connect_again_at);
    if (pair->service_fd < 0) {
      // Still waiting for the target: the client is watched only for leaving (POLLHUP needs
      // no request), so that a client that has gone frees its place at once.
      const std::size_t place = round.Watch(pair->client_fd, 0);
      if (polled_.empty()) first_polled_ = place;
      polled_.push_back(Polled{pair.get(), Side::kClient});
      continue;
    }
    for (Side side : {Side::kClient, Side::kService}) {
      const Direction& from = side == Side::kClient ? pair->up : pair->down;
      const Direction& to = side == Side::kClient ? pair->down : pair->up;
      short events = 0;
      // Nothing more is read from a side while the other has not taken its last read.
      if (!from.ended && from.pending.empty()) events |= POLLIN;
      if (!to.pending.empty()) events |= POLLOUT;
      // A side that only half-closed is still watched, for its close (POLLHUP needs no
      // request); one whose bytes wait is not, so that its hang-up cannot make poll spin.
      if (events == 0 && !from.ended) continue;
      const std::size_t place =
          round.Watch(side == Side::kClient ? pair->client_fd : pair->service_fd, events);
      if (polled_.empty()) first_polled_ = place;
      polled_.push_back(Polled{pair.get(), side});
    }
  }
}

void Proxy::Handle(const PollRound& round) {
  for (std::size_t i = 0; i < polled_.size(); ++i) {
    Pair& pair = *polled_[i].pair;
    const Side side = polled_[i].side;
    const short revents = round.Revents(first_polled_ + i);
    if (pair.done || revents == 0) continue;
    if (pair.service_fd < 0) {
      if ((revents & (POLLHUP | POLLERR)) != 0) Finish(pair, Side::kClient, "");
      continue;
    }
    Direction& from = side == Side::kClient ? pair.up : pair.down;
    if ((revents & POLLOUT) != 0) Flush(pair, side);
    if (pair.done) continue;
    if (!from.ended && from.pending.empty() && (revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      ReadSide(pair, side, (revents & POLLHUP) != 0);
    } else if (from.ended && (revents & (POLLHUP | POLLERR)) != 0) {
      Finish(pair, side, "");
    }
  }
  pairs_.erase(
      std::remove_if(pairs_.begin(), pairs_.end(), [](const auto& pair) { return pair->done; }),
      pairs_.end());
}

void Proxy::Accept(int fd) {
  auto pair = std::make_unique<Pair>();
  pair->number = next_number_++;
  pair->start = Clock::now();
  pair->client_fd = fd;
  Record(*pair, RecordedEvent::Kind::kConnect, Side::kClient);
  if (pairs_.size() >= kMaxConnections) {
    // As many as the service itself serves at once: the proxy's memory stays bounded too.
    Finish(*pair, Side::kService,
           "over " + std::to_string(kMaxConnections) + " connections open at once");
    return;
  }
  ConnectTarget(*pair);
  pairs_.push_back(std::move(pair));
}

void Proxy::ConnectTarget(Pair& pair) {
  pair.connect_again_at.reset();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, options_.target_path.c_str(), options_.target_path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    error = errno;
    close(fd);
  }
  if (error == EAGAIN || error == EINTR) {
    const Clock::time_point now = Clock::now();
    if (now - pair.start >= kConnectRetriesFor) {
      Finish(pair, Side::kService,
             "cannot connect to " + options_.target_path + ": its listen queue stayed full for " +
                 std::to_string(kConnectRetriesFor.count()) + " s");
      return;
    }
    pair.connect_again_at = now + pair.connect_retry;
    pair.connect_retry = std::min(pair.connect_retry * 2, kLongestConnectRetry);
    return;
  }
  if (error != 0) {
    Finish(pair, Side::kService,
           "cannot connect to " + options_.target_path + ": " + ErrorText(error));
    return;
  }
  pair.service_fd = fd;
}

void Proxy::ReadSide(Pair& pair, Side from, bool hung_up) {
  char* buffer = buffer_.data();
  const int fd = from == Side::kClient ? pair.client_fd : pair.service_fd;
  Direction& direction = from == Side::kClient ? pair.up : pair.down;
  ssize_t n;
  do {
    n = recv(fd, buffer, buffer_.size(), MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n < 0) {
    Finish(pair, from, ErrorText(errno));
    return;
  }
  if (n == 0) {
    if (hung_up) {
      Finish(pair, from, "");
      return;
    }
    direction.ended = true;
    Record(pair, RecordedEvent::Kind::kShutdown, from);
    Flush(pair, Other(from));
    return;
  }
  // Forwarded before it is recorded: the recording costs the host nothing it would notice.
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - pair.start).count();
  const int to_fd = from == Side::kClient ? pair.service_fd : pair.client_fd;
  const auto size = static_cast<std::size_t>(n);
  std::size_t sent = 0;
  const bool delivered = SendSome(to_fd, buffer, size, sent);
  const int error = errno;
  // What the other side did not take yet waits, and this side is not read meanwhile.
  if (delivered && sent < size) direction.pending.assign(buffer + sent, size - sent);
  if (recording_) {
    RecordedEvent event;
    event.connection = pair.number;
    event.micros = micros;
    event.kind = RecordedEvent::Kind::kData;
    event.from = from;
    event.bytes.assign(buffer, static_cast<std::size_t>(n));
    recording_->Write(event);
  }
  if (!delivered) Finish(pair, Other(from), ErrorText(error));
}

void Proxy::Flush(Pair& pair, Side to) {
  Direction& direction = to == Side::kService ? pair.up : pair.down;
  const int fd = to == Side::kService ? pair.service_fd : pair.client_fd;
  if (!SendPending(fd, direction.pending, direction.written)) {
    Finish(pair, to, ErrorText(errno));
    return;
  }
  if (direction.pending.empty() && direction.ended && !direction.end_sent) {
    shutdown(fd, SHUT_WR);
    direction.end_sent = true;
  }
  // Both sides half-closed and told: nothing can pass any more.
  if (pair.up.end_sent && pair.down.end_sent) CloseBoth(pair);
}

void Proxy::Finish(Pair& pair, Side side, const std::string& reason) {
  if (pair.done) return;
  Record(pair, RecordedEvent::Kind::kClose, side, "", reason);
  CloseBoth(pair);
}

void Proxy::CloseBoth(Pair& pair) {
  if (pair.client_fd >= 0) close(pair.client_fd);
  if (pair.service_fd >= 0) close(pair.service_fd);
  pair.client_fd = pair.service_fd = -1;
  pair.connect_again_at.reset();
  pair.done = true;
  loop_.DescriptorFreed();
}

void Proxy::Record(const Pair& pair, RecordedEvent::Kind kind, Side from, std::string bytes,
                   std::string reason) {
  if (!recording_) return;
  RecordedEvent event;
  event.connection = pair.number;
  event.micros =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - pair.start).count();
  event.kind = kind;
  event.from = from;
  event.bytes = std::move(bytes);
  event.reason = std::move(reason);
  recording_->Write(event);
}

}  // namespace vqtsim
