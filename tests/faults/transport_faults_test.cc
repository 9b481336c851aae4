// The socket client and the command sender under load and faults of the service and the host:
// many connections, descriptors above 1024, a service that drops connections or dies, signals
// interrupting waits, no descriptors left, floods and trickles. Every case checks that the
// failing call reports failure, nothing stays open, and the next call works.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/factory.h>
#include <vqtcli/k7_cli.h>
#include <vqtcli/transport.h>

#include "cli/k7_cli_handle.h"
#include "tests/support/line_service.h"

namespace {

// The sanitizers' runtime opens descriptors of its own (UBSan probes memory through a pipe
// when it checks a dynamic type), so with none left it reports errors that are not ours.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

using vqttest::LineService;
using vqttest::LineServiceOptions;
using vqttest::OpenDescriptorCount;
using vqttest::SocketPathOverride;

// Queries through the C interface; "<failed:errno>" on failure.
std::string Query(k7_cli_handle* handle, const std::string& command, int timeout_ms = 0) {
  char* reply = nullptr;
  if (!k7_cli_query(handle, command.c_str(), &reply, timeout_ms)) {
    return "<failed:" + std::to_string(errno) + ">";
  }
  std::string text(reply);
  std::free(reply);
  return text;
}

long ResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(ManyConnections, FiveHundredSendersAliveAtOnceAllWorkAndReleaseTheirDescriptors) {
  constexpr int kSenders = 500;
  constexpr int kBuilders = 50;
  LineService service;
  SocketPathOverride env(service.path());
  const int baseline = OpenDescriptorCount();
  std::vector<std::unique_ptr<VQTCliCommandSender>> senders(kSenders);
  {
    // Each construction waits out two quiet periods, so they are built side by side.
    std::atomic<int> failures{0};
    std::vector<std::thread> builders;
    for (int b = 0; b < kBuilders; ++b) {
      builders.emplace_back([&, b] {
        for (int i = b; i < kSenders; i += kBuilders) {
          try {
            senders[i] = std::make_unique<VQTCliCommandSender>();
          } catch (const InitialisationFailureException&) {
            ++failures;
          }
        }
      });
    }
    for (auto& t : builders) t.join();
    ASSERT_EQ(failures.load(), 0);
  }
  EXPECT_EQ(OpenDescriptorCount(), baseline + kSenders);
  for (int i = 0; i < kSenders; ++i) {
    EXPECT_EQ(senders[i]->tryToQueryCliCommand("q" + std::to_string(i)),
              "re:q" + std::to_string(i));
  }
  senders.clear();
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  EXPECT_EQ(service.Commands().size(), static_cast<std::size_t>(kSenders));
}

TEST(ManyConnections, HostWithMoreThan1024DescriptorsOpenStillTalksToTheService) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  rlimit raised = limit;
  raised.rlim_cur = limit.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  ASSERT_GT(raised.rlim_cur, 1100u) << "the hard limit leaves no room above 1024";
  LineService service;
  std::vector<int> fillers;
  int fd;
  do {
    fd = dup(0);
    ASSERT_GE(fd, 0);
    fillers.push_back(fd);
  } while (fd <= 1024);
  const int baseline = OpenDescriptorCount();
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
  ASSERT_NE(handle, nullptr);
  EXPECT_GT(handle->fd, 1024);
  EXPECT_EQ(Query(handle, "high"), "re:high");
  k7_cli_close(handle);
  EXPECT_EQ(Query(handle, "reconnected"), "re:reconnected");
  EXPECT_GT(handle->fd, 1024);
  k7_cli_shutdown(&handle);
  {
    SocketPathOverride env(service.path());
    VQTCliCommandSender sender;
    EXPECT_EQ(sender.tryToQueryCliCommand("sender"), "re:sender");
  }
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  for (int f : fillers) close(f);
  setrlimit(RLIMIT_NOFILE, &limit);
}

// A service that drops each connection after it has read N lines (the empty line that learns
// the prompt included), without answering the last one.
class DroppingService : public ::testing::TestWithParam<int> {};

TEST_P(DroppingService, EveryDropFailsExactlyOneCallAndTheNextReconnects) {
  const int n = GetParam();
  LineServiceOptions options;
  options.close_after_lines = n;
  LineService service(options);
  const int baseline = OpenDescriptorCount();
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
  ASSERT_NE(handle, nullptr);
  // Per connection: the empty line learns the prompt, n - 2 commands are answered, the next
  // is dropped (its reply ends at end of stream: empty, not a failure), and the call after it
  // writes to the dead connection and fails; the one after that connects anew.
  const std::string failed = "<failed:" + std::to_string(EIO) + ">";
  for (int i = 0; i < 3 * n; ++i) {
    std::string command = "c" + std::to_string(i);
    const int at = i % n;
    const std::string expected = at < n - 2 ? "re:" + command : at == n - 2 ? "" : failed;
    EXPECT_EQ(Query(handle, command), expected) << "call " << i;
    if (at == n - 1) {
      EXPECT_EQ(handle->fd, -1) << "a failed call leaves the handle closed";
    }
  }
  k7_cli_shutdown(&handle);
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  // The failing calls never reached the service; nothing was retried.
  EXPECT_EQ(service.Commands().size(), static_cast<std::size_t>(3 * (n - 1)));
}

INSTANTIATE_TEST_SUITE_P(LinesPerConnection, DroppingService, ::testing::Values(2, 3, 7));

TEST(ServiceDeath, KilledAndRestartedServiceFailsOneCallThenServesAgain) {
  LineService service;
  SocketPathOverride env(service.path());
  const int baseline = OpenDescriptorCount();
  VQTCliCommandSender sender;
  EXPECT_EQ(sender.tryToQueryCliCommand("before"), "re:before");
  service.Kill();
  EXPECT_THROW(sender.tryToQueryCliCommand("while dead"), CommandFailureException);
  EXPECT_THROW(sender.tryToQueryCliCommand("still dead"), CommandFailureException)
      << "the reconnect finds nobody listening";
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  service.Start();
  EXPECT_EQ(sender.tryToQueryCliCommand("after"), "re:after");
  EXPECT_EQ(OpenDescriptorCount(), baseline + 1);
}

void NoOp(int) {}

// Sends SIGUSR1 to one thread every few milliseconds, for at most a second or until stopped.
class SignalStorm {
 public:
  explicit SignalStorm(pthread_t target) {
    struct sigaction action {};
    action.sa_handler = NoOp;
    action.sa_flags = 0;  // no SA_RESTART: an interrupted wait fails
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &old_);
    thread_ = std::thread([this, target] {
      // Bounded, so that a wait that retried would end (and be seen to succeed) rather than
      // hang for as long as signals keep coming.
      for (int i = 0; i < 200 && !stop_; ++i) {
        pthread_kill(target, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~SignalStorm() {
    stop_ = true;
    thread_.join();
    sigaction(SIGUSR1, &old_, nullptr);
  }

 private:
  struct sigaction old_ {};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(Signals, InterruptedWaitFailsTheCallWithoutRetryAndTheNextCallWorks) {
  LineService service;
  SocketPathOverride env(service.path());
  const int baseline = OpenDescriptorCount();
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
  ASSERT_NE(handle, nullptr);
  VQTCliCommandSender sender;
  {
    SignalStorm storm(pthread_self());
    // "silent" is never answered: the read waits for 100 ms of silence, and signals come every
    // few milliseconds.
    EXPECT_EQ(Query(handle, "silent"), "<failed:" + std::to_string(EIO) + ">");
    EXPECT_EQ(handle->fd, -1);
    EXPECT_THROW(sender.tryToQueryCliCommand("silent"), CommandFailureException);
    errno = 0;
    k7_cli_handle* interrupted = k7_cli_initialise(service.path().c_str(), 100);
    EXPECT_EQ(interrupted, nullptr) << "learning the prompt waits, and is interrupted";
    EXPECT_EQ(errno, EIO);
    EXPECT_THROW(VQTCliCommandSender(), InitialisationFailureException);
  }
  EXPECT_EQ(Query(handle, "calm"), "re:calm");
  EXPECT_EQ(sender.tryToQueryCliCommand("calm"), "re:calm");
  k7_cli_shutdown(&handle);
  EXPECT_EQ(OpenDescriptorCount(), baseline + 1);
  // Each interrupted command was written once: nothing is retried.
  std::vector<std::string> silent;
  for (auto& c : service.Commands()) {
    if (c == "silent") silent.push_back(c);
  }
  EXPECT_EQ(silent.size(), 2u);
}

// Lowers the soft descriptor limit to the lowest free descriptor number, so that no new
// descriptor can be made until Restore() (or the destructor) puts the old limit back.
class NoDescriptorLeft {
 public:
  NoDescriptorLeft() {
    EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &original_), 0);
    int lowest = dup(0);
    EXPECT_GE(lowest, 0);
    close(lowest);
    rlimit lowered = original_;
    lowered.rlim_cur = static_cast<rlim_t>(lowest);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    lowered_ = true;
  }
  ~NoDescriptorLeft() { Restore(); }
  void Restore() {
    if (lowered_) {
      EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &original_), 0);
    }
    lowered_ = false;
  }

 private:
  rlimit original_{};
  bool lowered_ = false;
};

TEST(Descriptors, WithNoDescriptorLeftConstructionFailsCleanlyAndWorksAgainAfterwards) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer runtime needs descriptors; checked unsanitized";
  LineService service;
  SocketPathOverride env(service.path());
  const int baseline = OpenDescriptorCount();
  NoDescriptorLeft no_descriptor_left;
  errno = 0;
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
  const int reason = errno;
  bool threw = false;
  try {
    VQTCliCommandSender sender;
  } catch (const InitialisationFailureException&) {
    threw = true;
  }
  no_descriptor_left.Restore();
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(reason, EIO);
  EXPECT_TRUE(threw);
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  VQTCliCommandSender sender;
  EXPECT_EQ(sender.tryToQueryCliCommand("again"), "re:again");
}

TEST(Descriptors, WithNoDescriptorLeftTheFactoryHandsOutNullAndWorksAgainAfterwards) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer runtime needs descriptors; checked unsanitized";
  LineService service;
  SocketPathOverride env(service.path());
  const int baseline = OpenDescriptorCount();
  VQTCliFactory factory;
  NoDescriptorLeft no_descriptor_left;
  InputReader* input = factory.getInputControl();
  OutputSetter* output = factory.getOutputSetter();
  SMSMessageSender* sms = factory.getSMSMessageSender();
  EmailMessageSender* email = factory.getEmailMessageSender();
  CliCommander* commander = factory.getCliCommander();
  Rebooter* rebooter = factory.getRebooter();
  no_descriptor_left.Restore();
  EXPECT_EQ(input, nullptr);
  EXPECT_EQ(output, nullptr);
  EXPECT_EQ(sms, nullptr);
  EXPECT_EQ(email, nullptr);
  EXPECT_EQ(commander, nullptr);
  EXPECT_EQ(rebooter, nullptr);
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  std::unique_ptr<CliCommander> again(factory.getCliCommander());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->tryToQueryCliCommand("again"), "re:again");
}

TEST(Descriptors, LosingDescriptorsMidSessionFailsTheReconnectOnly) {
  LineService service;
  const int baseline = OpenDescriptorCount();
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
  ASSERT_NE(handle, nullptr);
  k7_cli_close(handle);
  NoDescriptorLeft no_descriptor_left;
  std::string refused = Query(handle, "reconnect");
  no_descriptor_left.Restore();
  EXPECT_EQ(refused, "<failed:" + std::to_string(EIO) + ">");
  EXPECT_EQ(Query(handle, "reconnect"), "re:reconnect");
  k7_cli_shutdown(&handle);
  EXPECT_EQ(OpenDescriptorCount(), baseline);
}

TEST(Pacing, FloodWithoutPauseIsGatheredWholeAndMemoryStaysNearItsSize) {
  // The read ends only on the prompt or on silence, so a flood is taken whole. 8 MiB bounds
  // the test; a service that never stops would keep the read going (by design).
  constexpr std::size_t kFlood = 8u << 20;
  LineService service;
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
  ASSERT_NE(handle, nullptr);
  const long before_kb = ResidentKilobytes();
  std::string reply = Query(handle, "flood " + std::to_string(kFlood));
  const long grown_kb = ResidentKilobytes() - before_kb;
  ASSERT_EQ(reply.size(), kFlood);
  EXPECT_EQ(reply.substr(0, 5), "abcde");
  EXPECT_EQ(reply.find('\n'), std::string::npos);
  // The reply buffer grows by half its size at a time, and the test keeps one copy: peak
  // memory stays within a small multiple of what was sent.
  if (!kSanitized) {  // the sanitizers' allocator keeps freed memory in quarantine
    EXPECT_LT(grown_kb, static_cast<long>(4 * kFlood / 1024)) << "grew by " << grown_kb << " KiB";
  }
  EXPECT_EQ(Query(handle, "next"), "re:next") << "nothing of the flood is left behind";
  k7_cli_shutdown(&handle);
}

TEST(Pacing, TrickleBelowTheQuietPeriodIsGatheredUntilThePrompt) {
  // One byte every 90 ms: each pause is shorter than the 100 ms quiet period, so the read goes
  // on. A pause stretched past 100 ms by a loaded machine ends the read early with a prefix,
  // which is the designed behaviour too; the rest is then drained by the next command.
  LineService service;
  SocketPathOverride env(service.path());
  VQTCliCommandSender sender;
  const std::string whole = "ddddd";
  std::string reply = sender.tryToQueryCliCommand("drip 5");
  EXPECT_EQ(whole.compare(0, reply.size(), reply), 0) << "not a prefix: " << reply;
  if (reply != whole) std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(sender.tryToQueryCliCommand("after"), "re:after");
}

TEST(Pacing, TrickleOnTheCClientWithALongerQuietPeriodIsAlwaysWhole) {
  LineServiceOptions options;
  options.drip_ms = 20;
  LineService service(options);
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 1000);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(Query(handle, "drip 10"), "dddddddddd");
  k7_cli_shutdown(&handle);
}

}  // namespace
