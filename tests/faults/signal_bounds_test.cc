// A host whose interval timer fires more often than the quiet period: a signal neither ends a
// blocking call early nor stretches it. A connect into a full listen queue and a write that the
// service never takes fail within their bound, as they do without the timer; a connect and a
// write that can go on succeed, and each line reaches the service once.
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <vqtcli/factory.h>
#include <vqtcli/k7_cli.h>
#include <vqtcli/transport.h>

#include "cli/k7_cli_handle.h"
#include "tests/support/full_listen_queue.h"
#include "tests/support/hand_made_handle.h"
#include "tests/support/interval_timer.h"
#include "tests/support/open_fds.h"
#include "tests/support/service_process.h"
#include "tests/support/socket_path_override.h"

namespace {

using vqttest::FullListenQueue;
using vqttest::HandMadeHandle;
using vqttest::IntervalTimer;
using vqttest::OpenDescriptorCount;
using vqttest::SocketPathOverride;

constexpr int kQuietMs = 100;
// A call that the timer stretched would never return; one that keeps its bound returns after
// about one quiet period. The margin is for loaded and emulated machines.
constexpr auto kReturnsWithin = std::chrono::seconds(3);

struct TimerCase {
  int every_ms;
  bool restart;
};

std::string Name(const ::testing::TestParamInfo<TimerCase>& info) {
  return "Every" + std::to_string(info.param.every_ms) + "ms" +
         (info.param.restart ? "Restarting" : "Interrupting");
}

class SignalBounds : public ::testing::TestWithParam<TimerCase> {
 protected:
  std::unique_ptr<IntervalTimer> StartTimer() const {
    return std::make_unique<IntervalTimer>(GetParam().every_ms, GetParam().restart);
  }
};

template <typename Call>
std::chrono::steady_clock::duration TimeOf(Call call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::steady_clock::now() - start;
}

TEST_P(SignalBounds, ConnectIntoAFullListenQueueFailsWithinItsBound) {
  FullListenQueue queue;
  ASSERT_TRUE(queue.full());
  const int baseline = OpenDescriptorCount();
  auto timer = StartTimer();

  k7_cli_handle* closed = HandMadeHandle(-1, "cli> ", kQuietMs, queue.path());
  int opened = -1, open_errno = 0;
  auto took = TimeOf([&] {
    opened = k7_cli_open(closed);
    open_errno = errno;
  });
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(open_errno, EAGAIN) << "the queue stayed full for the whole bound";
  EXPECT_EQ(closed->fd, -1);
  EXPECT_LT(took, kReturnsWithin);
  k7_cli_shutdown(&closed);

  k7_cli_handle* handle = nullptr;
  int initialise_errno = 0;
  took = TimeOf([&] {
    handle = k7_cli_initialise(queue.path().c_str(), kQuietMs);
    initialise_errno = errno;
  });
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(initialise_errno, EIO);
  EXPECT_LT(took, kReturnsWithin);

  SocketPathOverride env(queue.path());
  took = TimeOf([] { EXPECT_THROW(VQTCliCommandSender(), InitialisationFailureException); });
  EXPECT_LT(took, kReturnsWithin);
  VQTCliFactory factory;
  took =
      TimeOf([&] { EXPECT_EQ(std::unique_ptr<InputReader>(factory.getInputControl()), nullptr); });
  EXPECT_LT(took, kReturnsWithin);
  timer.reset();
  EXPECT_EQ(OpenDescriptorCount(), baseline);
}

// The service end of a socketpair that never reads: once the socket's buffer is full, a write
// waits for room that never comes. Either the command itself fills the buffer, or earlier bytes
// that the service never took already have, so that the write cannot take a single byte.
TEST_P(SignalBounds, WriteThatTheServiceNeverTakesFailsWithinItsBound) {
  struct Case {
    const char* what;
    std::size_t command_bytes;
    bool buffer_full_before;
  } cases[] = {
      {"a command longer than the buffer", std::size_t{4} << 20, false},
      {"a short command behind a full buffer", 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    k7_cli_handle* handle = HandMadeHandle(pair[0], "cli> ", kQuietMs);
    std::string filler;
    if (c.buffer_full_before) {
      const std::string block(4096, 'f');
      ssize_t n;
      while ((n = send(pair[0], block.data(), block.size(), MSG_DONTWAIT)) > 0) {
        filler.append(block, 0, static_cast<std::size_t>(n));
      }
    }
    const std::string command(c.command_bytes, 'x');
    auto timer = StartTimer();
    int sent = -1, send_errno = 0;
    const auto took = TimeOf([&] {
      sent = k7_cli_send(handle, command.c_str());
      send_errno = errno;
    });
    timer.reset();
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(send_errno, EIO);
    EXPECT_LT(took, kReturnsWithin);
    EXPECT_EQ(handle->fd, -1) << "the connection is closed behind the failed write";

    // What the service saw: what fitted of the command, no line feed, then end of stream.
    std::string seen;
    char buf[65536];
    ssize_t n;
    while ((n = read(pair[1], buf, sizeof buf)) > 0) seen.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(n, 0);
    ASSERT_EQ(seen.compare(0, filler.size(), filler), 0);
    const std::string of_command = seen.substr(filler.size());
    EXPECT_LT(of_command.size(), command.size());
    EXPECT_EQ(of_command.find_first_not_of('x'), std::string::npos) << "no line feed";
    k7_cli_shutdown(&handle);
    close(pair[1]);
  }
}

TEST_P(SignalBounds, ConnectsAndExchangesThatCanGoOnSucceedOnce) {
  vqtsim::ServiceOptions echoing;
  echoing.unknown_reply = "re:";  // a line it does not know: "re:" and the line
  vqttest::ServiceProcess service(echoing);
  SocketPathOverride env(service.path());
  const int baseline = OpenDescriptorCount();
  {
    auto timer = StartTimer();
    for (int i = 0; i < 2; ++i) {
      k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), kQuietMs);
      ASSERT_NE(handle, nullptr) << "connect " << i << ", errno " << errno;
      char* reply = nullptr;
      const std::string command = "q" + std::to_string(i);
      ASSERT_EQ(k7_cli_query(handle, command.c_str(), &reply, 0), 1) << "errno " << errno;
      EXPECT_STREQ(reply, ("re:" + command).c_str());
      std::free(reply);
      k7_cli_shutdown(&handle);
    }
    VQTCliCommandSender sender;
    EXPECT_EQ(sender.tryToQueryCliCommand("s"), "re:s");
  }
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  EXPECT_EQ(service.Commands(), (std::vector<std::string>{"q0", "q1", "s"}));
}

// A service that reads a long line slowly: the write is cut short many times, by the timer and
// by the full socket buffer, and goes on each time until the whole line is out. The pacing is
// what this test is about, so the reader pauses between its reads; it keeps SIGALRM blocked, so
// that the timer interrupts the writer.
TEST_P(SignalBounds, LongLineToASlowReaderGoesOutWholeAndOnce) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  k7_cli_handle* handle = HandMadeHandle(pair[0], "cli> ", kQuietMs);
  const std::string command(1 << 20, 'x');
  std::string seen;
  std::thread service([&] {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    char buf[8192];
    while (seen.empty() || seen.back() != '\n') {
      const ssize_t n = read(pair[1], buf, sizeof buf);
      if (n <= 0) return;
      seen.append(buf, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const char answer[] = "done\ncli> ";
    EXPECT_EQ(write(pair[1], answer, sizeof answer - 1), static_cast<ssize_t>(sizeof answer - 1));
  });
  char* reply = nullptr;
  int queried = 0;
  {
    auto timer = StartTimer();
    queried = k7_cli_query(handle, command.c_str(), &reply, 0);
  }
  service.join();
  ASSERT_EQ(queried, 1) << "errno " << errno;
  EXPECT_STREQ(reply, "done\n");
  std::free(reply);
  EXPECT_EQ(seen.size(), command.size() + 1);
  EXPECT_TRUE(seen == command + "\n") << "the line went out whole, once";
  k7_cli_shutdown(&handle);
  close(pair[1]);
}

// A half and a tenth of the quiet period, with and without SA_RESTART.
INSTANTIATE_TEST_SUITE_P(HostTimers, SignalBounds,
                         ::testing::Values(TimerCase{50, false}, TimerCase{50, true},
                                           TimerCase{10, false}, TimerCase{10, true}),
                         Name);

}  // namespace
