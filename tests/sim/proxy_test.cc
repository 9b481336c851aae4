// vqt-cli-sim --proxy between a bare client and a bare service of the test's own, so that what
// each end sees is exactly what the other did: half-closes passed on, a target that is not
// there, a flood held back by the side that does not read, and all of it in the recording.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/loop/listener.h"
#include "sim/recorder/proxy.h"
#include "sim/recorder/recording_reader.h"
#include "tests/sim/recorded_session.h"
#include "tests/support/child_process.h"
#include "tests/support/full_listen_queue.h"
#include "tests/support/wait_for.h"

namespace {

using vqtsim::RecordedEvent;
using vqtsim::Side;
using vqttest::ChildOptions;
using vqttest::ChildProcess;
using vqttest::ScratchDir;

constexpr int kLimitMs = 30000;  // "it happened, not hung"

// A socket descriptor, closed with its owner.
class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  ~Socket() { Close(); }
  Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket& operator=(Socket&& other) noexcept {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
    return *this;
  }
  int fd() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

Socket ConnectTo(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  Socket socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (connect(socket_fd.fd(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    throw std::runtime_error("cannot connect to " + path + ": " + std::strerror(errno));
  }
  return socket_fd;
}

bool Readable(int fd, int limit_ms = kLimitMs) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, limit_ms) > 0;
}

Socket AcceptFrom(int listen_fd) {
  if (!Readable(listen_fd)) throw std::runtime_error("the proxy did not connect to the target");
  return Socket(accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
}

void SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error(std::string("send failed: ") + std::strerror(errno));
    sent += static_cast<std::size_t>(n);
  }
}

// Reads until `count` bytes have come or the stream ends; "<hung>" appended if it stalls.
std::string ReadBytes(int fd, std::size_t count) {
  std::string text;
  char chunk[65536];
  while (text.size() < count) {
    if (!Readable(fd)) return text + "<hung>";
    const ssize_t n = recv(fd, chunk, std::min(sizeof(chunk), count - text.size()), 0);
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

// True when the stream ends (after nothing more) within the limit.
bool Ends(int fd) {
  char c;
  return Readable(fd) && recv(fd, &c, 1, 0) == 0;
}

struct Kinds {
  RecordedEvent::Kind kind;
  Side from;
  bool operator==(const Kinds& other) const { return kind == other.kind && from == other.from; }
};

std::ostream& operator<<(std::ostream& os, const Kinds& k) {
  const char* names[] = {"connect", "data", "shutdown", "close"};
  return os << names[static_cast<int>(k.kind)]
            << (k.from == Side::kClient ? "/client" : "/service");
}

std::vector<Kinds> KindsOf(const vqtsim::RecordedConnection& connection) {
  std::vector<Kinds> kinds;
  for (const RecordedEvent& event : connection.events) {
    // A connect has no side; shown as the client's.
    kinds.push_back(
        {event.kind, event.kind == RecordedEvent::Kind::kConnect ? Side::kClient : event.from});
  }
  return kinds;
}

class ProxyBetween : public ::testing::Test {
 protected:
  void SetUp() override {
    target_ = Socket(vqtsim::ListenOn(folder_.File("target.socket")));
    proxy_ =
        vqttest::StartListening(VQT_CLI_SIM_PATH, {"--socket", folder_.File("proxy.socket"),
                                                   "--proxy", folder_.File("target.socket"),
                                                   "--record", folder_.File("recording.jsonl")});
  }
  // Stops the proxy, so that the recording is whole, and loads it.
  std::vector<vqtsim::RecordedConnection> Recording() {
    EXPECT_EQ(proxy_->StopWith(SIGTERM), 0);
    return vqtsim::LoadRecording(folder_.File("recording.jsonl"));
  }

  ScratchDir folder_;
  Socket target_;
  std::unique_ptr<ChildProcess> proxy_;
};

using K = RecordedEvent::Kind;

TEST_F(ProxyBetween, PassesOnAHalfCloseOfEitherSide) {
  {
    // The client stops sending and still reads the service's answer.
    Socket client = ConnectTo(folder_.File("proxy.socket"));
    Socket service = AcceptFrom(target_.fd());
    SendAll(client.fd(), "last line\n");
    ASSERT_EQ(shutdown(client.fd(), SHUT_WR), 0);
    EXPECT_EQ(ReadBytes(service.fd(), 10), "last line\n");
    EXPECT_TRUE(Ends(service.fd())) << "the service sees the client's half-close";
    SendAll(service.fd(), "bye\n");
    EXPECT_EQ(ReadBytes(client.fd(), 4), "bye\n");
    service.Close();
    EXPECT_TRUE(Ends(client.fd()));
  }
  {
    // The service stops sending and still reads the client.
    Socket client = ConnectTo(folder_.File("proxy.socket"));
    Socket service = AcceptFrom(target_.fd());
    ASSERT_EQ(shutdown(service.fd(), SHUT_WR), 0);
    EXPECT_TRUE(Ends(client.fd())) << "the client sees the service's half-close";
    SendAll(client.fd(), "still heard\n");
    EXPECT_EQ(ReadBytes(service.fd(), 12), "still heard\n");
    client.Close();
    EXPECT_TRUE(Ends(service.fd()));
  }
  const auto connections = Recording();
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(KindsOf(connections[0]), (std::vector<Kinds>{{K::kConnect, Side::kClient},
                                                         {K::kData, Side::kClient},
                                                         {K::kShutdown, Side::kClient},
                                                         {K::kData, Side::kService},
                                                         {K::kClose, Side::kService}}));
  EXPECT_EQ(connections[0].events[1].bytes, "last line\n");
  EXPECT_EQ(connections[0].events[3].bytes, "bye\n");
  EXPECT_EQ(KindsOf(connections[1]), (std::vector<Kinds>{{K::kConnect, Side::kClient},
                                                         {K::kShutdown, Side::kService},
                                                         {K::kData, Side::kClient},
                                                         {K::kClose, Side::kClient}}));
  for (const auto& connection : connections) {
    for (std::size_t i = 1; i < connection.events.size(); ++i) {
      EXPECT_GE(connection.events[i].micros, connection.events[i - 1].micros);
    }
  }
}

// Stale socket file or none at all: the client's connection is closed at once, and why is
// recorded.
TEST_F(ProxyBetween, ClosesTheClientWhenTheTargetIsNotThere) {
  target_.Close();  // its socket file stays, with nothing listening on it
  {
    Socket client = ConnectTo(folder_.File("proxy.socket"));
    EXPECT_TRUE(Ends(client.fd()));
  }
  unlink((folder_.File("target.socket")).c_str());
  {
    Socket client = ConnectTo(folder_.File("proxy.socket"));
    EXPECT_TRUE(Ends(client.fd()));
  }
  const auto connections = Recording();
  ASSERT_EQ(connections.size(), 2u);
  const char* reasons[] = {"Connection refused", "No such file or directory"};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(KindsOf(connections[i]),
              (std::vector<Kinds>{{K::kConnect, Side::kClient}, {K::kClose, Side::kService}}));
    EXPECT_EQ(connections[i].events[1].reason,
              "cannot connect to " + (folder_.File("target.socket")) + ": " + reasons[i]);
  }
}

// A service that floods a client that reads nothing fills the buffers and then waits: the
// proxy holds one read at most instead of taking the flood in. Read at last, every byte comes
// through in order.
TEST_F(ProxyBetween, HoldsAFloodBackUntilTheClientReads) {
  constexpr std::size_t kFlood = std::size_t{16} << 20;
  std::string flood(kFlood, '\0');
  for (std::size_t i = 0; i < kFlood; ++i) flood[i] = static_cast<char>('a' + i % 26);
  Socket client = ConnectTo(folder_.File("proxy.socket"));
  Socket service = AcceptFrom(target_.fd());
  std::size_t written = 0;
  // Writes until the proxy stops taking bytes for half a second (a stall, not a pause).
  while (written < kFlood) {
    const ssize_t n =
        send(service.fd(), flood.data() + written, kFlood - written, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    ASSERT_TRUE(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) << std::strerror(errno);
    pollfd entry{service.fd(), POLLOUT, 0};
    if (poll(&entry, 1, 500) == 0) break;
  }
  // What the kernel buffers of two socket pairs hold, and the proxy's one read: far below
  // the flood, and far below the service's own 64 MiB limit of unread output.
  EXPECT_LT(written, std::size_t{8} << 20);
  std::string received = ReadBytes(client.fd(), written);
  while (written < kFlood) {
    // A piece that the emptied buffers take whole, so that the blocking send returns.
    const std::size_t piece = std::min<std::size_t>(65536, kFlood - written);
    const ssize_t n = send(service.fd(), flood.data() + written, piece, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    written += static_cast<std::size_t>(n);
    received += ReadBytes(client.fd(), static_cast<std::size_t>(n));
  }
  EXPECT_TRUE(received == flood) << "received " << received.size() << " bytes, not the flood";
  service.Close();
  EXPECT_TRUE(Ends(client.fd()));
  const auto connections = Recording();
  ASSERT_EQ(connections.size(), 1u);
  std::string recorded;
  for (const RecordedEvent& event : connections[0].events) {
    if (event.kind != K::kData) continue;
    EXPECT_LE(event.bytes.size(), vqtsim::kProxyReadBytes);
    recorded += event.bytes;
  }
  EXPECT_TRUE(recorded == flood) << "recorded " << recorded.size() << " bytes, not the flood";
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t LineCount(const std::string& path) {
  const std::string text = Contents(path);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<std::string> ProxyArguments(const ScratchDir& folder, const std::string& target) {
  return {"--socket", folder.File("proxy.socket"), "--proxy", target, "--record",
          folder.File("recording.jsonl")};
}

// A second proxy on a socket where one listens is refused before it makes its recording
// file: with the same file, even when asked to replace it, the first one's recording stays
// whole and goes on (with the second one's probe of the socket, a connection like any other).
TEST_F(ProxyBetween, ASecondProxyOnTheSameSocketLeavesTheFirstOnesRecordingAlone) {
  {
    Socket client = ConnectTo(folder_.File("proxy.socket"));
    Socket service = AcceptFrom(target_.fd());
    SendAll(service.fd(), "hello\n");
    EXPECT_EQ(ReadBytes(client.fd(), 6), "hello\n");
    service.Close();
    EXPECT_TRUE(Ends(client.fd()));
  }
  // Its format line, and the connect, data and close.
  ASSERT_TRUE(vqttest::WaitFor([&] { return LineCount(folder_.File("recording.jsonl")) == 4; }));
  const std::string before = Contents(folder_.File("recording.jsonl"));
  for (const bool replace : {false, true}) {
    std::vector<std::string> arguments =
        ProxyArguments(folder_, folder_.File("target.socket"));
    if (replace) arguments.push_back("--replace-recording");
    const vqttest::ProgramResult refused = vqttest::RunProgram(VQT_CLI_SIM_PATH, arguments);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "vqt-cli-sim: a service is already accepting connections on " +
                               folder_.File("proxy.socket") + "\n");
    EXPECT_EQ(Contents(folder_.File("recording.jsonl")).rfind(before, 0), 0u);
  }
  const auto connections = Recording();
  ASSERT_EQ(connections.size(), 3u) << "the session and the two probes";
  EXPECT_EQ(KindsOf(connections[0]), (std::vector<Kinds>{{K::kConnect, Side::kClient},
                                                         {K::kData, Side::kService},
                                                         {K::kClose, Side::kService}}));
}

// An existing recording is kept unless --replace-recording is given; then it is replaced whole.
TEST(ProxyRecordingFile, AnExistingFileIsReplacedOnlyOnRequest) {
  ScratchDir folder;
  const std::string recording = folder.File("recording.jsonl");
  std::ofstream(recording) << "an earlier recording\n";
  const vqttest::ProgramResult refused =
      vqttest::RunProgram(VQT_CLI_SIM_PATH, ProxyArguments(folder, "/x"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "vqt-cli-sim: the recording file " + recording +
                             " exists already; --replace-recording replaces it\n");
  EXPECT_EQ(Contents(recording), "an earlier recording\n");
  EXPECT_NE(access(folder.File("proxy.socket").c_str(), F_OK), 0) << "its socket is removed";

  std::vector<std::string> arguments = ProxyArguments(folder, "/x");
  arguments.push_back("--replace-recording");
  const auto proxy = vqttest::StartListening(VQT_CLI_SIM_PATH, arguments);
  EXPECT_EQ(proxy->StopWith(SIGTERM), 0);
  EXPECT_TRUE(vqtsim::LoadRecording(recording).empty());
  EXPECT_EQ(Contents(recording).find("an earlier recording"), std::string::npos);
}

// A file that fills (here the file size limit, which cuts a write short and then fails it,
// as a full disk does): the loss is said at once, the forwarding goes on, the recording ends
// with its last whole line, and the proxy's exit status tells it incomplete.
TEST(ProxyRecordingFile, AFileThatFillsCostsTheRecordingNotTheForwarding) {
  ScratchDir folder;
  Socket target(vqtsim::ListenOn(folder.File("target.socket")));
  ChildOptions limited = ChildOptions::Service();
  limited.max_file_bytes = 4096;
  ChildProcess proxy(VQT_CLI_SIM_PATH, ProxyArguments(folder, folder.File("target.socket")),
                     limited);
  ASSERT_EQ(proxy.ReadyLine(), "listening on " + folder.File("proxy.socket") + "\n");
  const std::string recording = folder.File("recording.jsonl");
  std::string sent;
  {
    Socket client = ConnectTo(folder.File("proxy.socket"));
    Socket service = AcceptFrom(target.fd());
    for (int i = 0; i < 100; ++i) {
      const std::string piece(1000, static_cast<char>('a' + i % 26));
      SendAll(service.fd(), piece);
      ASSERT_EQ(ReadBytes(client.fd(), piece.size()), piece) << "piece " << i;
      sent += piece;
    }
  }
  const std::string says = "vqt-cli-sim: the recording " + recording + " breaks off after ";
  ASSERT_TRUE(proxy.ReadUntil([&](const std::string&, const std::string& err) {
    return err.find('\n') != std::string::npos;
  }));
  EXPECT_EQ(proxy.err().rfind(says, 0), 0u) << proxy.err();
  EXPECT_NE(proxy.err().find(" events: writing it failed: File too large; later events are "
                             "counted, not recorded\n"),
            std::string::npos)
      << proxy.err();
  EXPECT_EQ(proxy.StopWith(SIGTERM), 1);
  EXPECT_NE(proxy.err().find("vqt-cli-sim: the recording " + recording + " is incomplete: "),
            std::string::npos)
      << proxy.err();
  const std::string text = Contents(recording);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const auto connections = vqtsim::LoadRecording(recording);
  ASSERT_EQ(connections.size(), 1u);
  std::string recorded;
  for (const RecordedEvent& event : connections[0].events) recorded += event.bytes;
  EXPECT_FALSE(recorded.empty());
  EXPECT_LT(recorded.size(), sent.size());
  EXPECT_EQ(sent.compare(0, recorded.size(), recorded), 0) << "what is recorded came first";
}

// A target whose listen queue stays full: a client that leaves meanwhile is let go at once;
// one that waits is closed once the retries are over, with the reason recorded; and the many
// waiting clients do not make the proxy spin.
TEST(ProxyToAFullTarget, LetsALeavingClientGoAndClosesWaitingOnesAfterItsRetries) {
  vqttest::FullListenQueue queue;
  ASSERT_TRUE(queue.full());
  ScratchDir folder;
  ChildProcess proxy(VQT_CLI_SIM_PATH, ProxyArguments(folder, queue.path()),
                     ChildOptions::Service());
  ASSERT_EQ(proxy.ReadyLine(), "listening on " + folder.File("proxy.socket") + "\n");
  const std::string recording = folder.File("recording.jsonl");
  ConnectTo(folder.File("proxy.socket")).Close();
  // Its connect and its close, from the client, long before the retries would end.
  ASSERT_TRUE(vqttest::WaitFor([&] { return LineCount(recording) == 3; }));
  const long before = proxy.CpuTicks();
  std::vector<Socket> waiting;
  for (int i = 0; i < 200; ++i) waiting.push_back(ConnectTo(folder.File("proxy.socket")));
  for (const Socket& client : waiting) EXPECT_TRUE(Ends(client.fd()));
  // A loop that spun while they waited would have taken the whole of those seconds; the
  // retries take a small part of it, even on an emulated or instrumented machine.
  EXPECT_LT(proxy.CpuTicks() - before,
            sysconf(_SC_CLK_TCK) * vqtsim::kConnectRetriesFor.count() / 2);
  EXPECT_EQ(proxy.StopWith(SIGTERM), 0) << proxy.err();
  const auto connections = vqtsim::LoadRecording(recording);
  ASSERT_EQ(connections.size(), 201u);
  EXPECT_EQ(KindsOf(connections[0]),
            (std::vector<Kinds>{{K::kConnect, Side::kClient}, {K::kClose, Side::kClient}}));
  EXPECT_EQ(connections[0].events[1].reason, "");
  for (std::size_t i = 1; i < connections.size(); ++i) {
    ASSERT_EQ(KindsOf(connections[i]),
              (std::vector<Kinds>{{K::kConnect, Side::kClient}, {K::kClose, Side::kService}}));
    EXPECT_EQ(connections[i].events[1].reason,
              "cannot connect to " + queue.path() + ": its listen queue stayed full for 5 s");
  }
}

// Recording and replay serve no device: an option of the simulated service is refused, not
// ignored, and nothing listens.
TEST(ProxyAndReplayOptions, RefuseWhatDoesNotGoWithThem) {
  ScratchDir folder;
  const std::string socket = folder.File("cli.socket");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--proxy", "/x", "--card", "1=K7SER"}, "--card does not go with --proxy"},
      {{"--proxy", "/x", "--late", "10"}, "--late does not go with --proxy"},
      {{"--replay", "/x", "--empty"}, "--empty does not go with --replay"},
      {{"--record", "/x"}, "--record goes with --proxy"},
      {{"--match-first-line"}, "--match-first-line goes with --replay"},
      {{"--proxy", "/x", "--replay", "/y"}, "--proxy and --replay do not go together"},
      {{"--proxy", "/x", "--transcript", "/y"}, "--transcript does not go with --proxy"},
      {{"--proxy", "/x", "--replace-recording"}, "--replace-recording goes with --record"},
  };
  for (const auto& [options, sentence] : cases) {
    std::vector<std::string> arguments = {"--socket", socket};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const vqttest::ProgramResult refused = vqttest::RunProgram(VQT_CLI_SIM_PATH, arguments);
    EXPECT_EQ(refused.status, 1) << sentence;
    EXPECT_NE(refused.err.find("vqt-cli-sim: " + sentence), std::string::npos) << refused.err;
    EXPECT_NE(access(socket.c_str(), F_OK), 0) << sentence;
  }
}

}  // namespace
