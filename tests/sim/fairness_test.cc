// A client that behaves is served while 200 others flood the service with empty lines as fast
// as it takes them: each round takes at most kMaxLinesPerRound lines from each connection, so
// the client's line waits behind at most 3,200 others. Its quiet period is 1 s, which such a
// round keeps well within (3 s in a sanitized build, whose service takes far longer a line),
// while a round that took what the flooders send (up to 64 KiB of lines from each) would last
// many seconds.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <vqtcli/k7_cli.h>

#include "cli/k7_cli_handle.h"
#include "tests/support/service_process.h"
#include "tests/support/wait_for.h"

namespace {

constexpr int kFlooders = 200;
#if defined(VQTCLI_TEST_SANITIZED)  // set by the build for a sanitized one
constexpr int kQuietMs = 3000;
constexpr int kConnects = 1;
#else
constexpr int kQuietMs = 1000;
constexpr int kConnects = 2;
#endif

// Clients that send nothing but empty lines, as fast as the service takes them, and read and
// drop every answer, until stopped. Counts the answer bytes they were given.
class Flood {
 public:
  explicit Flood(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    for (int i = 0; i < kFlooders; ++i) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      // Connected blocking, so that a full listen backlog waits for the service to accept.
      if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) close(fd);
        continue;
      }
      fds_.push_back(fd);
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~Flood() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_) close(fd);
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  std::size_t connected() const { return fds_.size(); }
  long long answered_bytes() const { return answered_; }

 private:
  void Run() {
    const std::string lines(4096, '\n');
    std::vector<char> dropped(65536);
    std::vector<pollfd> entries;
    for (int fd : fds_) entries.push_back(pollfd{fd, POLLIN | POLLOUT, 0});
    while (!stop_) {
      if (poll(entries.data(), entries.size(), 50) <= 0) continue;
      for (pollfd& entry : entries) {
        if ((entry.revents & POLLIN) != 0) {
          const ssize_t n = recv(entry.fd, dropped.data(), dropped.size(), MSG_DONTWAIT);
          if (n > 0) answered_ += n;
          if (n == 0) entry.events = 0;  // dropped by the service: left alone
        }
        if ((entry.revents & POLLOUT) != 0) {
          (void)send(entry.fd, lines.data(), lines.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        }
      }
    }
  }

  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> answered_{0};
  std::thread thread_;
};

TEST(Fairness, AClientThatBehavesIsServedWhile200OthersFloodEmptyLines) {
  vqtsim::ServiceOptions options;
  options.unknown_reply = "re:";
  vqttest::ServiceProcess service(options);
  Flood flood(service.path());
  ASSERT_EQ(flood.connected(), static_cast<std::size_t>(kFlooders));
  // The flood is under way: the service answers it.
  ASSERT_TRUE(vqttest::WaitFor([&] { return flood.answered_bytes() > 100000; }));
  const long long before = flood.answered_bytes();
  for (int connect = 0; connect < kConnects; ++connect) {
    k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), kQuietMs);
    ASSERT_NE(handle, nullptr) << "connect " << connect << ", errno " << errno;
    EXPECT_STREQ(handle->prompt, options.prompt.c_str());
    for (int i = 0; i < 10; ++i) {
      const std::string line = "q" + std::to_string(connect) + "." + std::to_string(i);
      char* reply = nullptr;
      ASSERT_EQ(k7_cli_query(handle, line.c_str(), &reply, 0), 1) << line;
      EXPECT_EQ(std::string(reply), "re:" + line);
      std::free(reply);
      EXPECT_NE(handle->fd, -1) << line << ": answered in step";
    }
    k7_cli_shutdown(&handle);
  }
  EXPECT_GT(flood.answered_bytes(), before) << "the flood went on meanwhile";
}

}  // namespace
