// vqt-cli-sim --replay against recordings and clients that would make it hang, spin, grow or
// misreport: a file that is no regular file or beyond a bound, a client that sends while its
// greeting stays unread or a delay runs, many clients of one large greeting, a client that
// leaves right after its last line, more clients than descriptors or than it serves.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/recorder/recording.h"
#include "sim/recorder/replay.h"
#include "sim/service/service_options.h"
#include "tests/sim/descriptor_pause_check.h"
#include "tests/sim/raw_client.h"
#include "tests/sim/recorded_session.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/wait_for.h"

namespace {

using vqtsim::RecordedEvent;
using vqtsim::Side;
using vqttest::ChildOptions;
using vqttest::ChildProcess;
using vqttest::RawClient;

// As memory_bound_test: twice the memory the program states, where an address limit can be
// set at all.
#if VQTCLI_TEST_ADDRESS_LIMIT
constexpr rlim_t kAddressLimit = 2 * vqtsim::kMaxReplayMemoryBytes;
#else
constexpr rlim_t kAddressLimit = 0;
#endif

RecordedEvent Event(std::int64_t micros, RecordedEvent::Kind kind, Side from,
                    std::string bytes = "") {
  RecordedEvent event;
  event.micros = micros;
  event.kind = kind;
  event.from = from;
  event.bytes = std::move(bytes);
  return event;
}

RecordedEvent Service(std::int64_t micros, std::string bytes) {
  return Event(micros, RecordedEvent::Kind::kData, Side::kService, std::move(bytes));
}
RecordedEvent Client(std::int64_t micros, std::string bytes) {
  return Event(micros, RecordedEvent::Kind::kData, Side::kClient, std::move(bytes));
}
RecordedEvent ClientClose(std::int64_t micros) {
  return Event(micros, RecordedEvent::Kind::kClose, Side::kClient);
}

// A recording of `connections`, each of the events given after its connect, as the proxy
// writes one.
void WriteRecording(const std::string& path,
                    const std::vector<std::vector<RecordedEvent>>& connections) {
  std::ofstream out(path, std::ios::binary);
  out << R"({"recording":"vqt-cli-sim","format":1,"target":"/x","started":"2026-01-02T03:04:05.678Z"})"
      << "\n";
  for (std::size_t i = 0; i < connections.size(); ++i) {
    RecordedEvent connect;
    connect.connection = static_cast<int>(i + 1);
    out << vqtsim::FormatEvent(connect) << "\n";
    for (RecordedEvent event : connections[i]) {
      event.connection = connect.connection;
      out << vqtsim::FormatEvent(event) << "\n";
    }
  }
}

class ReplayLimits : public ::testing::Test {
 protected:
  // Descriptors for `connections` on both sides, or the test is skipped.
  void RaiseDescriptorLimit(rlim_t connections) {
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    const rlim_t wanted = 2 * connections + 64;
    if (files.rlim_cur >= wanted) return;
    if (files.rlim_max < wanted) GTEST_SKIP() << "fewer descriptors than connections";
    files.rlim_cur = wanted;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  }
  std::vector<std::string> Arguments(std::vector<std::string> more = {}) const {
    std::vector<std::string> arguments = {"--socket", socket_,        "--replay",
                                          recording_, "--transcript", transcript_};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }
  // Whether the transcript holds a "disconnect" of `connection`.
  bool Disconnected(int connection) const {
    for (const auto& record : vqttest::ReadJsonLines(transcript_)) {
      if (record.json.String("event") == "disconnect" &&
          record.json.Int("connection") == connection) {
        return true;
      }
    }
    return false;
  }
  std::vector<std::string> Drops() const {
    std::vector<std::string> reasons;
    for (const auto& record : vqttest::ReadJsonLines(transcript_)) {
      if (record.json.String("event") == "drop") reasons.push_back(record.json.String("reason"));
    }
    return reasons;
  }

  vqttest::ScratchDir folder_;
  std::string socket_ = folder_.File("replay.socket");
  std::string recording_ = folder_.File("recording.jsonl");
  std::string transcript_ = folder_.File("replay.jsonl");
};

// A file that cannot be replayed as it is ends the program at once, with a sentence that
// names it (and the line), instead of serving nothing or waiting.
TEST_F(ReplayLimits, ARecordingThatCannotBeServedIsRefusedWithASentence) {
  const std::string fifo = folder_.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string late = folder_.File("late.jsonl");
  WriteRecording(late, {{Service(0, "hi\n")}, {Service(3600000001, "hi\n")}});
  const struct {
    std::string file;
    std::string says;
  } cases[] = {
      {fifo, "cannot read the recording file " + fifo + ": it is a FIFO, not a regular file"},
      {folder_.path(), "cannot read the recording file " + folder_.path() +
                           ": it is a directory, not a "
                           "regular file"},
      {"/dev/zero",
       "cannot read the recording file /dev/zero: it is a character device, not a regular "
       "file"},
      {late, late + " line 5: a delay of 3600000001 us since the step before, longer than the "
                    "3600000000 us (an hour) a replay waits"},
  };
  for (const auto& c : cases) {
    const vqttest::ProgramResult refused =
        vqttest::RunProgram(VQT_CLI_SIM_PATH, {"--socket", socket_, "--replay", c.file});
    EXPECT_EQ(refused.status, 1) << c.file;
    EXPECT_EQ(refused.err, "vqt-cli-sim: " + c.says + "\n");
  }
}

// The client sent its line and left without reading: the line is taken and matched, though
// the replay can no longer write to it.
TEST_F(ReplayLimits, ALineSentJustBeforeTheClientLeftIsMatched) {
  // More than the socket takes, so that the replay is still writing when the client leaves.
  const std::string greeting(std::size_t{4} << 20, 'g');
  WriteRecording(recording_, {{Service(10, greeting), Client(20, "status.sio1.input_2\n"),
                               Service(30, "high\ncli> "), ClientClose(40)}});
  const auto replay = vqttest::StartListening(VQT_CLI_SIM_PATH, Arguments());
  {
    RawClient client(socket_);
    client.Send("status.sio1.input_2\n");
  }
  ASSERT_TRUE(vqttest::WaitFor([&] { return Disconnected(1); }));
  EXPECT_EQ(replay->StopWith(SIGTERM), 0);
  EXPECT_EQ(vqttest::LinesByConnection(transcript_),
            (std::vector<std::vector<std::string>>{{"status.sio1.input_2"}}));
  const auto mismatches = vqttest::Mismatches(transcript_);
  EXPECT_TRUE(mismatches.empty()) << mismatches.front().text;
}

// A client socket that sends without reading, as a host that sends ahead, and reads large
// answers at the pace of memory.
class Sender {
 public:
  explicit Sender(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      throw std::runtime_error("cannot connect to " + path);
    }
  }
  ~Sender() { close(fd_); }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  // Sends `line` again and again until `most` bytes are sent, or until the other side has
  // taken nothing for a second: the bytes sent.
  std::size_t SendUntilHeldBack(const std::string& line, std::size_t most) {
    std::string lines;
    while (lines.size() < 65536) lines += line;
    std::size_t sent = 0;
    while (sent < most) {
      pollfd entry{fd_, POLLOUT, 0};
      if (poll(&entry, 1, 1000) == 0) break;  // held back
      const ssize_t n = send(fd_, lines.data(), lines.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    return sent;
  }
  // What comes until `text` has come (or the end of the stream).
  std::string ReadUntil(const std::string& text) {
    std::string read;
    std::vector<char> bytes(1 << 20);
    std::size_t searched = 0;  // where `text` may start that has not been looked for
    while (read.find(text, searched) == std::string::npos) {
      searched = read.size() >= text.size() ? read.size() - text.size() + 1 : 0;
      const ssize_t n = recv(fd_, bytes.data(), bytes.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      read.append(bytes.data(), static_cast<std::size_t>(n));
    }
    return read;
  }

 private:
  int fd_ = -1;
};

// A client that sends line after line while the replay cannot yet take them, behind a greeting
// it does not read or behind a recorded delay, is held back by its socket: the replay takes
// what the socket held once the recording reaches its lines, and its memory does not grow
// with what the client would send.
TEST_F(ReplayLimits, AClientThatSendsAheadIsHeldBackInItsSocket) {
  const struct {
    const char* name;
    std::string greeting;
    std::int64_t delay_us;
  } cases[] = {
      {"a greeting it does not read", std::string(std::size_t{1} << 20, 'g') + "\ncli> ", 0},
      {"a recorded delay", "\ncli> ", 2000000},
  };
  // Far beyond what sockets hold, far below what the replay would hold taking it all.
  constexpr std::size_t kMost = std::size_t{256} << 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRecording(recording_,
                   {{Service(c.delay_us, c.greeting), Client(c.delay_us + 10, "a\n"),
                     Service(c.delay_us + 20, "ok\ncli> "), ClientClose(c.delay_us + 30)}});
    ChildProcess replay(VQT_CLI_SIM_PATH, Arguments(), ChildOptions::Service(0, kAddressLimit));
    ASSERT_EQ(replay.ReadyLine(), "listening on " + socket_ + "\n");
    Sender client(socket_);
    const std::size_t sent = client.SendUntilHeldBack("a\n", kMost);
    // What two sockets' buffers and one read of the replay hold, with room to spare.
    EXPECT_LT(sent, std::size_t{16} << 20);
    const std::string seen = client.ReadUntil(std::string(vqtsim::kReplayMismatchReply) + "a\n");
    // The recording answered, in order; then the first line beyond it is a mismatch, whose
    // short reply is sent as far as the client's socket takes it at that moment before the
    // connection closes: a client still draining what came before may see it cut.
    const std::string answered = c.greeting + "ok\ncli> ";
    const std::string whole = answered + vqtsim::kReplayMismatchReply + "a\n";
    ASSERT_GE(seen.size(), answered.size());
    EXPECT_EQ(seen, whole.substr(0, seen.size()));
    std::printf("replay, %s: %zu bytes sent ahead, VmHWM %ld KiB\n", c.name, sent,
                replay.StatusKib("VmHWM"));
    replay.Signal(SIGTERM);
    EXPECT_EQ(replay.Wait(), 0);
  }
}

// Clients served the same recorded greeting share its one copy: a hundred clients of an 8 MiB
// greeting, each read whole, under an address limit of twice the memory the replay states.
TEST_F(ReplayLimits, ClientsShareOneCopyOfTheRecordedBytes) {
  constexpr int kClients = 100;
  RaiseDescriptorLimit(kClients);
  const std::string greeting = std::string(std::size_t{8} << 20, 'g') + "\ncli> ";
  WriteRecording(recording_,
                 {{Service(10, greeting), Client(20, "status.sio1.input_2\n"), ClientClose(30)}});
  ChildProcess replay(VQT_CLI_SIM_PATH, Arguments({"--match-first-line"}),
                      ChildOptions::Service(0, kAddressLimit));
  ASSERT_EQ(replay.ReadyLine(), "listening on " + socket_ + "\n");
  std::vector<std::unique_ptr<Sender>> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<Sender>(socket_));
  for (int i = 0; i < kClients; ++i) {
    const std::string seen = clients[i]->ReadUntil("\ncli> ");
    ASSERT_TRUE(seen == greeting) << "client " << i + 1 << " got " << seen.size() << " bytes";
  }
  const long resident_kib = replay.StatusKib("VmHWM");
  RecordProperty("vm_hwm_kib", std::to_string(resident_kib));
  std::printf("replay, %d clients of an 8 MiB greeting: VmHWM %ld KiB\n", kClients, resident_kib);
  ASSERT_TRUE(replay.Running());
  clients.clear();
  replay.Signal(SIGTERM);
  EXPECT_EQ(replay.Wait(), 0);
}

// Out of descriptors, the replay stops accepting instead of spinning on the listener, and
// accepts again once a connection closes.
TEST_F(ReplayLimits, WaitsForADescriptorWithoutSpinning) {
  std::vector<std::vector<RecordedEvent>> connections(
      30, {Service(0, "hi\ncli> "), Client(10, "status.sio1.input_2\n")});
  WriteRecording(recording_, connections);
  ChildProcess replay(VQT_CLI_SIM_PATH, Arguments(), ChildOptions::Service(16));
  ASSERT_EQ(replay.ReadyLine(), "listening on " + socket_ + "\n");
  vqttest::ExpectWaitsForADescriptorWithoutSpinning(replay, socket_, "hi\ncli> ");
}

// One more client than it serves is dropped as soon as it is accepted, and takes no recorded
// connection.
TEST_F(ReplayLimits, ServesAtMostItsConnectionsAtOnce) {
  const std::size_t kServed = vqtsim::kMaxConnections;
  RaiseDescriptorLimit(kServed + 1);
  // With --match-first-line every client is served the greeting until its first command.
  WriteRecording(recording_, {{Service(0, "hi\ncli> "), Client(10, "status.sio1.input_2\n"),
                               Service(20, "high\ncli> "), ClientClose(30)}});
  ChildProcess replay(VQT_CLI_SIM_PATH, Arguments({"--match-first-line"}), ChildOptions::Service());
  ASSERT_EQ(replay.ReadyLine(), "listening on " + socket_ + "\n");
  std::vector<std::unique_ptr<RawClient>> clients;
  for (std::size_t i = 0; i < kServed; ++i) {
    clients.push_back(std::make_unique<RawClient>(socket_));
    ASSERT_EQ(clients.back()->ReadUntil("\ncli> "), "hi\ncli> ") << "client " << i + 1;
  }
  {
    RawClient one_more(socket_);
    EXPECT_TRUE(one_more.WaitForClose());
  }
  EXPECT_EQ(clients.front()->Exchange("status.sio1.input_2"), "high");
  clients.clear();
  ASSERT_TRUE(vqttest::WaitFor([&] { return Disconnected(static_cast<int>(kServed) + 1); }));
  replay.Signal(SIGTERM);
  EXPECT_EQ(replay.Wait(), 0);
  EXPECT_EQ(Drops(), std::vector<std::string>{"too many connections"});
}

}  // namespace
