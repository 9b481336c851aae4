#include "sim/recorder/replay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "sim/base/held_bytes.h"
#include "sim/loop/server_limits.h"
#include "sim/loop/transcript.h"
#include "sim/recorder/recording_reader.h"

namespace vqtsim {
namespace {

// Client bytes taken in without a line feed beyond the recording's longest line, before the
// connection is dropped: the service's own bound on a line.
constexpr std::size_t kSlackBytes = kMaxLineBytes;
// A connection's input whose room is this much larger than its bytes is shrunk.
constexpr std::size_t kShrinkAboveBytes = 64 * 1024;

}  // namespace

bool Replay::HasLine(Live& live) {
  const auto feed = live.input.find('\n', live.searched);
  if (feed != std::string::npos) return true;
  live.searched = live.input.size();
  return false;
}

std::optional<std::string> Replay::NextLine(Live& live) {
  if (!HasLine(live)) return std::nullopt;
  const auto end = live.input.find('\n', live.searched);
  std::string line = live.input.substr(0, end);
  live.input.erase(0, end + 1);
  live.searched = 0;
  return line;
}

// Loading (before any client) and serving take the recording's room, and one of: the reading
// of one line of the file (its text and its JSON string, each up to twice its length as it
// grows, and the bytes taken from it); what the clients hold and the handling of one of their
// lines (the line, the mismatch's reply).
static_assert(kMaxLoadedRecordingBytes +
                      std::max(5 * kMaxRecordingLineBytes, kMaxHeldBytes + 2 * kMaxLineBytes) +
                      (std::size_t{16} << 20) <=
                  kMaxReplayMemoryBytes,
              "the recording, the load or the clients, and 16 MiB for the program");

Replay::Replay(ReplayOptions options) : options_(std::move(options)) {
  {
    ReplayScripts scripts;
    ReadRecording(options_.recording_path,
                  [&scripts](RecordedEvent&& event) { scripts.Add(std::move(event)); });
    scripts_ = std::move(scripts).Finish();
  }
  if (!options_.transcript_path.empty()) {
    transcript_ = std::make_unique<Transcript>(options_.transcript_path);
  }
  observers_.Add(transcript_.get());
  loop_.Listen(options_.socket_path);
}

// The loop then closes the listener and removes the socket file.
Replay::~Replay() {
  for (auto& live : connections_) Close(*live);
}

void Replay::Stop() { loop_.Stop(); }

void Replay::Run() { loop_.Run(*this); }

bool Replay::Prepare(PollRound& round) {
  for (auto& live : connections_) Advance(*live, round.now());
  connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                    [](const auto& live) { return live->done; }),
                     connections_.end());
  return true;
}

void Replay::Watch(PollRound& round) {
  polled_ = connections_.size();
  for (std::size_t i = 0; i < polled_; ++i) {
    Live& live = *connections_[i];
    short events = 0;
    // A client that ended its side is not polled for input: its end would make poll spin.
    if (WantsInput(live)) events |= POLLIN;
    if (live.output != nullptr) events |= POLLOUT;
    const std::size_t place = round.Watch(events != 0 ? live.fd : -1, events);
    if (i == 0) first_polled_ = place;
    if (const auto due = NextDue(live)) round.WakeBy(*due);
  }
}

void Replay::Handle(const PollRound& round) {
  for (std::size_t i = 0; i < polled_; ++i) {
    Live& live = *connections_[i];
    const short revents = round.Revents(first_polled_ + i);
    if (live.done || revents == 0) continue;
    if ((revents & (POLLOUT | POLLERR | POLLHUP)) != 0 && live.output != nullptr) {
      WriteOutput(live);
    }
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 && WantsInput(live)) ReadFrom(live);
  }
}

std::optional<Replay::Clock::time_point> Replay::NextDue(const Live& live) const {
  if (live.done || live.script == nullptr || live.output != nullptr) return std::nullopt;
  if (live.cursor >= live.script->steps.size()) return std::nullopt;
  const Step& step = live.script->steps[live.cursor];
  if (step.kind == Step::Kind::kLine || step.kind == Step::Kind::kClientEnd) return std::nullopt;
  if (!live.client_reads) return Clock::now();
  return live.last_done + std::chrono::microseconds(step.delay_us);
}

Replay::Script* Replay::ScriptForNewConnection() {
  if (!options_.match_first_line) {
    if (next_in_order_ == scripts_.size()) return nullptr;
    Script& script = scripts_[next_in_order_++];
    script.used = true;
    return &script;
  }
  for (Script& script : scripts_) {
    if (!script.used && script.first_command) return &script;  // served until its first command
  }
  for (Script& script : scripts_) {
    if (!script.used) {
      script.used = true;
      return &script;
    }
  }
  return nullptr;
}

void Replay::Accept(int fd) {
  auto live = std::make_unique<Live>();
  live->fd = fd;
  live->number = next_number_++;
  live->last_done = Clock::now();
  observers_.OnConnect(live->number);
  if (connections_.size() >= kMaxConnections) {
    // Told at once, by the end of its stream; it takes no recorded connection.
    Drop(*live, "too many connections");
    return;
  }
  live->script = ScriptForNewConnection();
  live->matched = live->script != nullptr && (!options_.match_first_line || live->script->used);
  if (live->script == nullptr) {
    Mismatch(*live, nullptr, "the recording has no further connection");
    return;
  }
  connections_.push_back(std::move(live));
  Recount(*connections_.back());
  Advance(*connections_.back(), Clock::now());
}

bool Replay::WantsInput(Live& live) { return !live.done && !live.client_ended && !HasLine(live); }

void Replay::ReadFrom(Live& live) {
  char buffer[16384];
  const ssize_t n = recv(live.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n <= 0) {
    live.client_ended = true;
  } else {
    live.input.append(buffer, static_cast<std::size_t>(n));
    const std::size_t longest = live.script != nullptr ? live.script->longest_line : 0;
    if (!HasLine(live) && live.input.size() > longest + kSlackBytes) {
      Mismatch(live, nullptr, "a line longer than any the recording holds");
      return;
    }
    Recount(live);
    if (live.done) return;
  }
  Advance(live, Clock::now());
}

void Replay::Advance(Live& live, Clock::time_point now) {
  DoSteps(live, now);
  if (live.done) return;
  // The room of lines taken goes back, so that one long line is not held for good.
  if (live.input.capacity() > kShrinkAboveBytes && live.input.size() < kShrinkAboveBytes / 2) {
    live.input.shrink_to_fit();
  }
  Recount(live);
}

void Replay::DoSteps(Live& live, Clock::time_point now) {
  while (!live.done && live.script != nullptr) {
    if (live.output != nullptr) {
      WriteOutput(live);
      if (live.done || live.output != nullptr) return;
    }
    const std::vector<Step>& steps = live.script->steps;
    if (live.cursor == steps.size()) {
      // Past the recording's end: a further line is not in it; the client's end closes.
      if (auto line = NextLine(live)) {
        observers_.OnLine(live.number, *line);
        Mismatch(live, &*line, "the recording has no further line on this connection");
      } else if (live.client_ended) {
        Close(live);
      }
      return;
    }
    const Step& step = steps[live.cursor];
    switch (step.kind) {
      case Step::Kind::kSend:
      case Step::Kind::kShutdown:
      case Step::Kind::kClose: {
        const Clock::time_point due = live.last_done + std::chrono::microseconds(step.delay_us);
        if (live.client_reads && now < due) return;
        // The next delay counts from when this step was due, so that waking late for one step
        // does not push back every step behind it.
        live.last_done = live.client_reads ? due : now;
        ++live.cursor;
        if (step.kind == Step::Kind::kSend) {
          if (live.client_reads && !step.bytes.empty()) {
            live.output = &step.bytes;
            live.written = 0;
          }
        } else if (step.kind == Step::Kind::kShutdown) {
          shutdown(live.fd, SHUT_WR);
        } else {
          Close(live);
        }
        break;
      }
      case Step::Kind::kLine: {
        std::optional<std::string> line = NextLine(live);
        if (!line && live.client_ended && step.unterminated && live.input == step.bytes) {
          line = std::move(live.input);
          live.input.clear();
          live.searched = 0;
        }
        if (!line) {
          if (live.client_ended) {
            Mismatch(live, nullptr, "the client ended the connection before this line");
          }
          return;
        }
        observers_.OnLine(live.number, *line);
        if (!TakeLine(live, *line, step)) {
          Mismatch(live, &*line, "a line other than the recording's");
          return;
        }
        live.last_done = now;
        break;
      }
      case Step::Kind::kClientEnd: {
        if (!live.client_ended) {
          if (auto line = NextLine(live)) {
            observers_.OnLine(live.number, *line);
            Mismatch(live, &*line, "the recording has the client end the connection here");
          }
          return;
        }
        ++live.cursor;
        live.last_done = now;
        break;
      }
    }
  }
}

bool Replay::TakeLine(Live& live, const std::string& line, const Step& step) {
  if (options_.match_first_line && !live.matched && !line.empty()) {
    for (Script& script : scripts_) {
      if (script.used || !script.first_command) continue;
      if (script.steps[*script.first_command].bytes != line) continue;
      // What was served so far (the greeting, the prompt) is taken to be the same for every
      // recorded connection: it is the device's, before any command.
      script.used = true;
      live.script = &script;
      live.matched = true;
      live.cursor = *script.first_command + 1;
      return true;
    }
    return false;
  }
  if (line != step.bytes) return false;
  ++live.cursor;
  return true;
}

void Replay::Mismatch(Live& live, const std::string* line, const std::string& reason) {
  const std::string* expected = nullptr;
  if (live.script != nullptr && live.cursor < live.script->steps.size() &&
      live.script->steps[live.cursor].kind == Step::Kind::kLine) {
    expected = &live.script->steps[live.cursor].bytes;
  }
  observers_.OnMismatch(live.number, reason, line, expected);
  live.mismatched = true;
  if (line != nullptr) {
    // One short text, sent at once; a client that does not read gets what fits.
    const std::string reply = kReplayMismatchReply + *line + "\n";
    [[maybe_unused]] ssize_t sent =
        send(live.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  Close(live);
}

void Replay::WriteOutput(Live& live) {
  const std::string& output = *live.output;
  while (live.written < output.size()) {
    const ssize_t n = send(live.fd, output.data() + live.written, output.size() - live.written,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // The client reads no more. What it wrote before it went is still read, up to its end
      // of stream, and matched: its last line is no mismatch for want of a reader.
      live.client_reads = false;
      break;
    }
    live.written += static_cast<std::size_t>(n);
  }
  live.output = nullptr;
  live.written = 0;
}

void Replay::Drop(Live& live, const std::string& reason) {
  observers_.OnDrop(live.number, reason);
  live.mismatched = true;
  Close(live);
}

void Replay::Recount(Live& live) {
  const std::size_t holds = live.done ? 0 : sizeof(Live) + HeapBytes(live.input);
  held_bytes_ = held_bytes_ - live.counted + holds;
  live.counted = holds;
  while (held_bytes_ > kMaxHeldBytes) {
    Live* largest = nullptr;
    for (auto& other : connections_) {
      if (!other->done && (largest == nullptr || other->counted > largest->counted)) {
        largest = other.get();
      }
    }
    if (largest == nullptr) return;
    Drop(*largest, "replay memory over the limit");
  }
}

void Replay::Close(Live& live) {
  if (live.done) return;
  if (!live.mismatched && live.script != nullptr) {
    const auto& steps = live.script->steps;
    for (std::size_t i = live.cursor; i < steps.size(); ++i) {
      if (steps[i].kind != Step::Kind::kLine) continue;
      live.cursor = i;
      live.mismatched = true;
      observers_.OnMismatch(live.number, "the connection ended before this line", nullptr,
                            &steps[i].bytes);
      break;
    }
  }
  close(live.fd);
  live.fd = -1;
  live.done = true;
  loop_.DescriptorFreed();
  Recount(live);
  observers_.OnDisconnect(live.number);
}

}  // namespace vqtsim
