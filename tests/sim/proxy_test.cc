// vqt-cli-sim --proxy between a bare client and a bare service of the test's own, so that what
// each end sees is exactly what the other did: half-closes passed on, a target that is not
// there, a flood held back by the side that does not read, and all of it in the recording.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/listener.h"
#include "sim/proxy.h"
#include "sim/recording.h"
#include "tests/sim/recorded_session.h"
#include "tests/support/child_process.h"

namespace {

using vqtsim::RecordedEvent;
using vqtsim::Side;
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
