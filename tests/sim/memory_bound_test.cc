// The program against clients that together would make it hold far more than it may:
// hundreds of connections that each send a megabyte line without its line feed. Run under an
// address-space limit of about twice the memory it states, it stays up, drops the largest
// holders with the reason in its transcript, and serves a client that behaves before, during
// and after the flood.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sim/base/json_line.h"
#include "sim/service/service_options.h"
#include "tests/sim/raw_client.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

using vqttest::ChildOptions;
using vqttest::ChildProcess;
using vqttest::RawClient;

constexpr std::size_t kFlooders = 450;
constexpr std::size_t kFloodBytes = 1000000;
// A bound that only a hang reaches: natively the whole flood takes a few seconds.
constexpr std::chrono::seconds kFloodBound{90};
const std::string kBoardTypeLine = "status.device_info.slot[1].board_type";
const std::string kBoundReason = "service memory over the limit";

// The address-space limit the program runs under: about twice the memory it states, as
// `prlimit --as` would set it. None under AddressSanitizer or an emulator
// (VQTCLI_TEST_ADDRESS_LIMIT is 0 there): the sanitizer's shadow memory and qemu-user's
// reservation of the guest's address space each take far more address space than any such
// limit allows, before the program has run a line. The rest of the test runs there as well.
#if VQTCLI_TEST_ADDRESS_LIMIT
constexpr rlim_t kAddressLimit = 2 * vqtsim::kMaxServiceMemoryBytes;
#else
constexpr rlim_t kAddressLimit = 0;
#endif

// One flooding client: a non-blocking socket and how much of its line it has sent.
class Flooder {
 public:
  explicit Flooder(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Connected blocking, so that a full listen backlog waits for the service to accept.
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      closed_ = true;
    }
  }
  ~Flooder() {
    if (fd_ >= 0) close(fd_);
  }
  Flooder(const Flooder&) = delete;
  Flooder& operator=(const Flooder&) = delete;

  bool Done() const { return closed_ || sent_ == kFloodBytes; }
  bool Closed() const { return closed_; }
  int fd() const { return fd_; }

  // Sends what the socket takes now of the rest of the line.
  void SendSome(const std::string& line) {
    if (Done()) return;
    ssize_t n = send(fd_, line.data() + sent_, line.size() - sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) sent_ += static_cast<std::size_t>(n);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) closed_ = true;
  }
  // Whether the service has read every byte sent (or closed the connection).
  bool Taken() {
    int unread = 0;
    if (closed_ || ioctl(fd_, SIOCOUTQ, &unread) != 0) return true;
    return unread == 0;
  }
  // Whether the service has closed the connection: what it wrote (its greeting) is read and
  // dropped up to the end of the stream, or up to what is still to come.
  bool SeenClosed() {
    char bytes[4096];
    while (!closed_) {
      ssize_t n = recv(fd_, bytes, sizeof(bytes), MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      if (n <= 0) closed_ = true;
    }
    return true;
  }

 private:
  int fd_ = -1;
  std::size_t sent_ = 0;
  bool closed_ = false;
};

bool AllDone(const std::vector<std::unique_ptr<Flooder>>& flooders) {
  return std::all_of(flooders.begin(), flooders.end(), [](const auto& f) { return f->Done(); });
}

// Waits until one flooder can send again (or `limit` passes), so that the loop does not spin.
void WaitForRoom(const std::vector<std::unique_ptr<Flooder>>& flooders,
                 std::chrono::milliseconds limit) {
  std::vector<pollfd> entries;
  for (const auto& f : flooders) {
    if (!f->Done()) entries.push_back(pollfd{f->fd(), POLLOUT, 0});
  }
  poll(entries.data(), entries.size(), static_cast<int>(limit.count()));
}

class MemoryBound : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each side holds a descriptor per connection.
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    const rlim_t wanted = 2 * kFlooders;
    if (files.rlim_cur < wanted) {
      if (files.rlim_max < wanted) GTEST_SKIP() << "fewer descriptors than connections";
      files.rlim_cur = wanted;
      ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
    }
  }

  vqttest::ScratchDir folder_;
  std::string socket_ = folder_.File("cli.socket");
  std::string transcript_ = folder_.File("transcript.jsonl");
};

TEST_F(MemoryBound, SurvivesUnfinishedLinesOfManyClientsAndServesOneThatBehaves) {
  ChildProcess sim(VQT_CLI_SIM_PATH,
                   {"--socket", socket_, "--transcript", transcript_, "--card", "1=K7SER"},
                   ChildOptions::Service(0, kAddressLimit));
  ASSERT_EQ(sim.ReadyLine(), "listening on " + socket_ + "\n");

  // Before: connection 1.
  RawClient behaved(socket_);
  behaved.ReadUntil("\ncli> ");
  ASSERT_EQ(behaved.Exchange(kBoardTypeLine), "K7SER");

  // During: between the rounds of the flood. Connections 2 to kFlooders + 1.
  const std::string line(kFloodBytes, 'x');  // and no line feed
  std::vector<std::unique_ptr<Flooder>> flooders;
  for (std::size_t i = 0; i < kFlooders; ++i) {
    flooders.push_back(std::make_unique<Flooder>(socket_));
    ASSERT_FALSE(flooders.back()->Closed()) << "cannot connect flooder " << i;
  }
  const auto deadline = std::chrono::steady_clock::now() + kFloodBound;
  int rounds = 0;
  while (!AllDone(flooders) && std::chrono::steady_clock::now() < deadline) {
    for (auto& flooder : flooders) flooder->SendSome(line);
    ASSERT_EQ(behaved.Exchange(kBoardTypeLine), "K7SER") << "round " << rounds;
    ++rounds;
    WaitForRoom(flooders, std::chrono::milliseconds(1000));
  }
  ASSERT_TRUE(AllDone(flooders)) << "the flood was not taken within the bound";
  // Every byte sent has been read, and so counted: each exchange is a round of the service's
  // loop, in which it reads from every connection.
  while (std::chrono::steady_clock::now() < deadline &&
         !std::all_of(flooders.begin(), flooders.end(), [](auto& f) { return f->Taken(); })) {
    ASSERT_EQ(behaved.Exchange(kBoardTypeLine), "K7SER");
  }
  ASSERT_TRUE(std::all_of(flooders.begin(), flooders.end(), [](auto& f) { return f->Taken(); }));

  // After: the same client, and a new one.
  EXPECT_EQ(behaved.Exchange(kBoardTypeLine), "K7SER");
  {
    RawClient late(socket_);
    late.ReadUntil("\ncli> ");
    EXPECT_EQ(late.Exchange(kBoardTypeLine), "K7SER");
  }
  ASSERT_TRUE(sim.Running());
  const long peak_kib = sim.StatusKib("VmPeak");
  const long resident_kib = sim.StatusKib("VmHWM");
  RecordProperty("vm_peak_kib", std::to_string(peak_kib));
  RecordProperty("vm_hwm_kib", std::to_string(resident_kib));
  std::printf("vqt-cli-sim after the flood: VmPeak %ld KiB, VmHWM %ld KiB, %d rounds\n", peak_kib,
              resident_kib, rounds);

  const std::size_t seen_closed = static_cast<std::size_t>(
      std::count_if(flooders.begin(), flooders.end(), [](auto& f) { return f->SeenClosed(); }));
  sim.Signal(SIGTERM);
  ASSERT_EQ(sim.Wait(), 0);

  std::ifstream in(transcript_);
  std::map<int, std::string> drops;  // connection -> reason
  for (std::string text; std::getline(in, text);) {
    const vqtsim::ParsedJson record(text);
    if (record.String("event") == "drop") drops[record.Int("connection")] = record.String("reason");
  }
  EXPECT_EQ(drops.count(1), 0u) << "the client that behaves was dropped";
  EXPECT_EQ(drops.count(static_cast<int>(kFlooders) + 2), 0u) << "the late client was dropped";
  for (const auto& [connection, reason] : drops) {
    EXPECT_EQ(reason, kBoundReason) << "connection " << connection;
  }
  EXPECT_EQ(drops.size(), seen_closed) << "each drop is one flooder the service closed";
  // The flooders left hold all their bytes, and together no more than the bound.
  const std::size_t kept = kFlooders - drops.size();
  EXPECT_GT(kept, 0u);
  EXPECT_LE(kept * kFloodBytes, vqtsim::kMaxHeldBytes);
}

}  // namespace
