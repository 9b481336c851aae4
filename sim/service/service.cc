#include "sim/service/service.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "sim/device/control_commands.h"
#include "sim/loop/transcript.h"

namespace vqtsim {
namespace {

// Reads per connection and round, so that one busy client cannot starve the others (with
// kMaxLinesPerRound, which bounds the lines of each round).
constexpr int kReadsPerRound = 16;

static_assert(kMaxLineBytes == 1048576, "kLineTooLongReply names the limit");
static_assert(kMaxHeldBytes > kMaxUnreadOutputBytes + 2 * kMaxInputBytes + kConnectionBytes,
              "a client that does not read meets its own limit before the service's");

// `parts` in one string with just the room they need: `a + b` keeps the room of a string grown
// by appending, up to twice its bytes, and a queued answer would hold that room until written.
std::string Joined(std::initializer_list<const std::string*> parts) {
  std::size_t size = 0;
  for (const std::string* part : parts) size += part->size();
  std::string joined;
  joined.reserve(size);  // exact: the string is empty
  for (const std::string* part : parts) joined += *part;
  return joined;
}

// Queues the pieces of one answer, each at the time reached so far, and holds the rest back for
// `pause` at each of `pauses`: offsets into all the bytes pushed through it (0: before the
// first). Offsets beyond the answer do nothing.
class PausedPieces {
 public:
  PausedPieces(OutputQueue& output, Clock::time_point due, std::vector<std::size_t> pauses,
               Clock::duration pause)
      : output_(output), due_(due), pauses_(std::move(pauses)), pause_(pause) {
    std::sort(pauses_.begin(), pauses_.end());
  }

  void Wait(Clock::duration time) { due_ += time; }

  void Push(const std::string& bytes) {
    std::size_t from = 0;
    for (;;) {
      while (next_ < pauses_.size() && pauses_[next_] <= written_ + from) {
        due_ += pause_;
        ++next_;
      }
      if (from == bytes.size()) break;
      std::size_t until = bytes.size();
      if (next_ < pauses_.size()) until = std::min(until, pauses_[next_] - written_);
      output_.Push(bytes.substr(from, until - from), due_);
      from = until;
    }
    written_ += bytes.size();
  }

 private:
  OutputQueue& output_;
  Clock::time_point due_;
  std::vector<std::size_t> pauses_;
  Clock::duration pause_;
  std::size_t next_ = 0;     // the first pause not yet made
  std::size_t written_ = 0;  // bytes pushed so far
};

}  // namespace

Service::Service(ServiceOptions options, ServiceObserver* observer)
    : options_(std::move(options)), device_(options_.device) {
  if (!options_.transcript_path.empty()) {
    transcript_ = std::make_unique<Transcript>(options_.transcript_path);
  }
  observers_.Add(observer);
  observers_.Add(transcript_.get());
  device_.SetOutboxPath(options_.outbox_path);
  loop_.Listen(options_.socket_path);
}

// The loop then closes the listener and removes the socket file, also while down after a
// reset: the stale file is still ours.
Service::~Service() {
  for (auto& connection : connections_) Close(*connection);
}

void Service::Stop() { loop_.Stop(); }

void Service::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(tasks_mutex_);
    tasks_.push_back(std::move(task));
  }
  loop_.Wake();
}

void Service::RunPostedTasks() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> lock(tasks_mutex_);
    tasks.swap(tasks_);
  }
  for (auto& task : tasks) task();
}

void Service::SetReply(const std::string& line, const std::string& reply) {
  options_.replies[line] = reply;
}

void Service::SetFaults(const Faults& faults) { options_.faults = faults; }

void Service::Run() { loop_.Run(*this); }

bool Service::Prepare(PollRound& round) {
  RunPostedTasks();
  if (!loop_.listening() && round.now() >= back_at_) ComeBack(round.now());
  return true;
}

void Service::Watch(PollRound& round) {
  if (!loop_.listening()) round.WakeBy(back_at_);
  polled_ = connections_.size();
  for (std::size_t i = 0; i < polled_; ++i) {
    const Connection& connection = *connections_[i];
    short events = POLLIN;
    if (connection.output.HasDue(round.now())) events |= POLLOUT;
    const std::size_t place = round.Watch(connection.fd, events);
    if (i == 0) first_polled_ = place;
    if (connection.lines_waiting) round.WakeBy(round.now());
    if (auto due = connection.output.NextDue()) round.WakeBy(*due);
  }
}

void Service::Handle(const PollRound& round) {
  for (std::size_t i = 0; i < polled_; ++i) {
    Connection& connection = *connections_[i];
    if (connection.fd >= 0 &&
        ((round.Revents(first_polled_ + i) & ~POLLOUT) != 0 || connection.lines_waiting)) {
      ReadFrom(connection);
    }
  }
  for (auto& connection : connections_) {
    if (connection->fd >= 0) Flush(*connection);
  }
  connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                    [](const auto& connection) { return connection->fd < 0; }),
                     connections_.end());
  if (reset_pending_) GoDown();
}

void Service::Accept(int fd) {
  auto connection = std::make_unique<Connection>();
  connection->fd = fd;
  connection->number = next_number_++;
  ++open_connections_;
  observers_.OnConnect(connection->number);
  if (open_connections_ > kMaxConnections) {
    // Told at once, by the end of its stream, rather than left waiting for a greeting.
    Drop(*connection, "too many connections");
    return;
  }
  const Faults& faults = options_.faults;
  if (!faults.restless_bytes.empty()) {
    connection->output.PushRepeated(faults.restless_bytes, SIZE_MAX, Clock::now(),
                                    std::chrono::milliseconds(faults.restless_ms));
  }
  DeviceAnswer greeting;
  greeting.flood_bytes = faults.greeting_flood_bytes;
  QueueAnswer(*connection, greeting, options_.greeting,
              Clock::now() + std::chrono::milliseconds(faults.late_greeting_ms),
              faults.greeting_pauses);
  connections_.push_back(std::move(connection));
  Recount(*connections_.back());
  KeepWithinBound(nullptr);
}

void Service::ReadFrom(Connection& connection) {
  int lines = 0;
  if (!HandleLines(connection, &lines)) return;
  char buffer[kReadBytes];
  for (int round = 0; round < kReadsPerRound && lines < kMaxLinesPerRound; ++round) {
    ssize_t n = recv(connection.fd, buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      Close(connection);
      return;
    }
    connection.Append(buffer, static_cast<std::size_t>(n));
    if (!HandleLines(connection, &lines)) return;
  }
}

bool Service::HandleLines(Connection& connection, int* lines) {
  connection.lines_waiting = false;
  while (connection.fd >= 0) {
    if (*lines == kMaxLinesPerRound) {
      connection.lines_waiting = true;
      break;
    }
    auto line = connection.NextLine();
    if (!line) break;
    ++*lines;
    if (line->size() > kMaxLineBytes) {
      RefuseLongLine(connection);
      return false;
    }
    // The room of a long line goes before its answer comes, so that the two are never
    // counted together.
    connection.ShrinkInput();
    HandleLine(connection, *line);
  }
  if (connection.fd < 0) return false;
  // What is left is one unfinished line, unless lines wait.
  if (!connection.lines_waiting && connection.input.size() > kMaxLineBytes) {
    RefuseLongLine(connection);
    return false;
  }
  Recount(connection);
  KeepWithinBound(&connection);
  return connection.fd >= 0;
}

void Service::HandleLine(Connection& connection, const std::string& line) {
  ++connection.lines_received;
  observers_.OnLine(connection.number, line);
  const Faults& faults = options_.faults;
  if (faults.close_after_lines > 0 && connection.lines_received >= faults.close_after_lines) {
    Flush(connection);  // the answers to the lines before it, written in the same round
    Close(connection);
    return;
  }
  if (line.empty() && faults.unanswered_empty_line) return;
  // A fixed reply is queued from where it is kept, not copied into an answer first: it may be
  // as large as the largest reply the library takes.
  auto fixed = options_.replies.find(line);
  DeviceAnswer answer;
  if (fixed == options_.replies.end()) answer = Answer(connection, line);
  const std::string& text = fixed == options_.replies.end() ? answer.text : fixed->second;
  if (!faults.crash_line.empty() && line == faults.crash_line) {
    Crash(connection, text);
    return;
  }
  const int delay_ms = faults.delay_ms + (line.empty() ? 0 : faults.late_ms);
  if (faults.flood_bytes > 0 && !line.empty() &&
      (faults.flood_line.empty() || line == faults.flood_line)) {
    answer.flood_bytes += faults.flood_bytes;
  }
  QueueAnswer(connection, answer, text, Clock::now() + std::chrono::milliseconds(delay_ms));
  if (answer.prompt) {
    if (answer.reset) reset_pending_ = true;
    if (connection.output.PendingBytes() > kMaxUnreadOutputBytes) {
      Flush(connection);
      if (connection.fd >= 0 && connection.output.PendingBytes() > kMaxUnreadOutputBytes) {
        Drop(connection, "unread output over the limit");
      }
    }
  }
  if (connection.fd < 0) return;
  Recount(connection);
  KeepWithinBound(&connection);
}

void Service::RefuseLongLine(Connection& connection) {
  connection.output.Push(kLineTooLongReply, Clock::now());
  Flush(connection);
  Drop(connection, "line too long");
}

void Service::Recount(Connection& connection) {
  const std::size_t now =
      connection.fd < 0 ? 0 : connection.HeldBytes() + device_.SessionBytes(connection.number);
  held_bytes_ = held_bytes_ - connection.counted_bytes + now;
  connection.counted_bytes = now;
}

void Service::KeepWithinBound(Connection* grown) {
  while (held_bytes_ > kMaxHeldBytes) {
    // The connection that holds most goes: its drop gives back the most, so the fewest clients
    // lose the service, and one that holds little is never taken for others' bytes (with at
    // most kMaxConnections of them, the largest holds more than kMaxHeldBytes /
    // kMaxConnections). Of equal holders, the one that just grew goes, as it pushed the total
    // over.
    Connection* largest = grown != nullptr && grown->fd >= 0 ? grown : nullptr;
    for (const auto& connection : connections_) {
      if (connection->fd < 0) continue;
      if (largest == nullptr || connection->counted_bytes > largest->counted_bytes) {
        largest = connection.get();
      }
    }
    if (largest == nullptr) return;
    Drop(*largest, "service memory over the limit");
  }
}

void Service::Drop(Connection& connection, const std::string& reason) {
  if (connection.fd < 0) return;
  observers_.OnDrop(connection.number, reason);
  Close(connection);
}

DeviceAnswer Service::Answer(Connection& connection, const std::string& line) {
  if (auto answer = device_.Handle(connection.number, line)) return *answer;
  if (line.empty()) return DeviceAnswer{};
  if (auto answer = HandleControlCommand(device_, line)) return *answer;
  return DeviceAnswer{options_.unknown_reply + line};
}

void Service::Crash(Connection& connection, const std::string& text) {
  connection.output.Push(text, Clock::now());
  Flush(connection);
  raise(SIGKILL);
}

void Service::QueueAnswer(Connection& connection, const DeviceAnswer& answer,
                          const std::string& text, Clock::time_point due,
                          const std::vector<std::size_t>& pauses) {
  const Faults& faults = options_.faults;
  if (faults.silent || !faults.restless_bytes.empty() || !connection.answering) return;
  QueueFlood(connection, answer.flood_bytes, due);
  if (!answer.prompt) return;
  PausedPieces out(connection.output, due, pauses,
                   std::chrono::milliseconds(faults.greeting_pause_ms));
  if (answer.drip_ms > 0) {
    for (char byte : text) {
      out.Wait(std::chrono::milliseconds(answer.drip_ms));
      out.Push(std::string(1, byte));
    }
  }
  static const std::string kNothing;
  // What a drip or the pieces have not written yet.
  const std::string* rest = answer.drip_ms > 0 ? &kNothing : &text;
  if (faults.write_in_pieces && !rest->empty()) {
    const auto gap = std::chrono::milliseconds(faults.piece_pause_ms);
    std::size_t from = 0;
    while (from < rest->size()) {
      const std::size_t feed = rest->find('\n', from);
      const std::size_t end = feed == std::string::npos ? rest->size() : feed;
      if (end > from) {
        out.Push(rest->substr(from, end - from));
        out.Wait(gap);
      }
      if (feed == std::string::npos) break;
      out.Push("\n");
      out.Wait(gap);
      from = feed + 1;
    }
    rest = &kNothing;
  }
  const std::string& prompt = options_.prompt;
  if (faults.no_prompt) {
    out.Push(*rest);
  } else if (faults.split_prompt && prompt.size() >= 2) {
    const std::size_t half = prompt.size() / 2;
    const std::string first = prompt.substr(0, half);
    const std::string second = prompt.substr(half);
    out.Push(Joined({rest, &first}));
    out.Wait(std::chrono::milliseconds(faults.split_pause_ms));
    out.Push(Joined({&second, &faults.after_prompt}));
  } else {
    out.Push(Joined({rest, &prompt, &faults.after_prompt}));
  }
}

void Service::QueueFlood(Connection& connection, std::size_t bytes, Clock::time_point due) {
  if (bytes == 0) return;
  std::string block(64 * 1024, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
  const std::size_t whole = bytes / block.size();
  connection.output.PushRepeated(block, whole, due);
  connection.output.Push(block.substr(0, bytes % block.size()), due);
}

void Service::Flush(Connection& connection) {
  if (!connection.output.WriteDue(connection.fd, Clock::now())) {
    // The client reads no more. What it wrote before it went is still read and recorded, up to
    // its end of stream, so that the transcript holds every line it sent; nothing more is
    // written to it.
    connection.answering = false;
    connection.output.Clear();
  }
  // Counted again at once: a client that has just been given a large answer must not stay
  // the largest holder, to be dropped in another's place.
  Recount(connection);
}

void Service::Close(Connection& connection) {
  if (connection.fd < 0) return;
  close(connection.fd);
  connection.fd = -1;
  --open_connections_;
  loop_.DescriptorFreed();
  connection.Release();
  device_.EndSession(connection.number);
  Recount(connection);
  observers_.OnDisconnect(connection.number);
}

void Service::GoDown() {
  reset_pending_ = false;
  // Stop accepting first: a client that has seen its connection close must not get a new one
  // during the downtime. The socket file stays, but nothing accepts on it, as while the device
  // reboots.
  loop_.StopListening();
  for (auto& connection : connections_) {
    if (connection->fd >= 0) Flush(*connection);  // the reset line's prompt, where it fits
    Close(*connection);
  }
  connections_.clear();
  back_at_ = Clock::now() + std::chrono::milliseconds(device_.ResetDowntimeMs());
}

void Service::ComeBack(Clock::time_point now) {
  try {
    loop_.Listen(options_.socket_path);
  } catch (const std::runtime_error&) {
    back_at_ = now + std::chrono::milliseconds(100);  // try again soon; the path is ours
  }
}

}  // namespace vqtsim
