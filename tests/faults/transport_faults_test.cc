// The socket client and the command sender under load and faults of the service and the host:
// many connections, descriptors above 1024, signals interrupting waits, no descriptors left,
// floods and trickles (a service that drops connections or dies: tests/reconnect). Every case
// checks that the failing call reports failure, nothing stays open, and the next call works.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/factory.h>
#include <vqtcli/k7_cli.h>
#include <vqtcli/transport.h>

#include "cli/k7_cli_handle.h"
#include "tests/support/interval_timer.h"
#include "tests/support/one_of_each.h"
#include "tests/support/open_fds.h"
#include "tests/support/service_process.h"
#include "tests/support/socket_path_override.h"

namespace {

// The sanitizers' runtime opens descriptors of its own (UBSan probes memory through a pipe
// when it checks a dynamic type), so with none left it reports errors that are not ours.
#if defined(VQTCLI_TEST_SANITIZED)  // set by the build for a sanitized one, whatever the compiler
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

using vqttest::Echoing;
using vqttest::Event;
using vqttest::IntervalTimer;
using vqttest::OpenDescriptorCount;
// The stand-in service of these tests runs in a process of its own, so that the descriptors
// and memory counted here are the client's alone.
using vqttest::ServiceProcess;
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
  ServiceProcess service(Echoing());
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
  ServiceProcess service(Echoing());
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

// A host with a 20 ms timer: a signal is neither silence nor failure. Connects (two quiet
// periods each) and exchanges succeed with the right replies; a reply that ends on silence
// still ends after the quiet period, and each command reached the service once.
TEST(Signals, IntervalTimerInterruptsNothingThatTheHostSees) {
  ServiceProcess service(Echoing());
  SocketPathOverride env(service.path());
  const int baseline = OpenDescriptorCount();
  {
    IntervalTimer timer(20);
    for (int i = 0; i < 3; ++i) {
      k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
      ASSERT_NE(handle, nullptr) << "connect " << i << ", errno " << errno;
      EXPECT_EQ(Query(handle, "q" + std::to_string(i)), "re:q" + std::to_string(i));
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(Query(handle, "sim.unanswered"), "") << "ends on silence, not on the signal";
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
      k7_cli_shutdown(&handle);
    }
    VQTCliCommandSender sender;
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(sender.tryToQueryCliCommand("s" + std::to_string(i)), "re:s" + std::to_string(i));
    }
    VQTCliFactory factory;
    std::unique_ptr<CliCommander> commander(factory.getCliCommander());
    ASSERT_NE(commander, nullptr);
    commander->tryToSendCliCommand("sent once");
  }
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) {
    expected.push_back("q" + std::to_string(i));
    expected.push_back("sim.unanswered");
  }
  for (int i = 0; i < 10; ++i) expected.push_back("s" + std::to_string(i));
  expected.push_back("sent once");
  EXPECT_EQ(service.Commands(), expected);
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

// Something a host builds on a connection of its own, and what comes of it as a text: where it
// was built, its reply to a query "again"; where not, how it failed.
struct Construction {
  const char* name;
  std::function<std::string(VQTCliFactory& factory, const std::string& path)> build;
  std::string with_no_descriptor_left;
};
void PrintTo(const Construction& construction, std::ostream* out) { *out << construction.name; }

const Construction kConstructions[] = {
    {"SocketClient",
     [](VQTCliFactory&, const std::string& path) {
       errno = 0;
       k7_cli_handle* handle = k7_cli_initialise(path.c_str(), 100);
       const int reason = errno;
       if (handle == nullptr) return "null, errno " + std::to_string(reason);
       const std::string reply = Query(handle, "again");
       k7_cli_shutdown(&handle);
       return reply;
     },
     "null, errno " + std::to_string(EIO)},
    {"CommandSender",
     [](VQTCliFactory&, const std::string&) {
       try {
         VQTCliCommandSender sender;
         return sender.tryToQueryCliCommand("again");
       } catch (const InitialisationFailureException&) {
         return std::string("InitialisationFailureException");
       }
     },
     "InitialisationFailureException"},
    {"Factory",
     [](VQTCliFactory& factory, const std::string&) {
       const vqttest::OneOfEach objects(factory);
       if (objects.AllBuilt()) return objects.commander->tryToQueryCliCommand("again");
       const bool none = !objects.input && !objects.output && !objects.email && !objects.sms &&
                         !objects.commander && !objects.rebooter;
       return std::string(none ? "null from every getter" : "null from some getters");
     },
     "null from every getter"},
};

class WithNoDescriptorLeft : public ::testing::TestWithParam<Construction> {};

TEST_P(WithNoDescriptorLeft, ConstructionFailsCleanlyAndWorksAgainAfterwards) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer runtime needs descriptors; checked unsanitized";
  const Construction& c = GetParam();
  ServiceProcess service(Echoing());
  SocketPathOverride env(service.path());
  const int baseline = OpenDescriptorCount();
  VQTCliFactory factory;
  NoDescriptorLeft no_descriptor_left;
  const std::string refused = c.build(factory, service.path());
  no_descriptor_left.Restore();
  EXPECT_EQ(refused, c.with_no_descriptor_left);
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  EXPECT_EQ(c.build(factory, service.path()), "re:again");
}

INSTANTIATE_TEST_SUITE_P(Descriptors, WithNoDescriptorLeft, ::testing::ValuesIn(kConstructions),
                         [](const ::testing::TestParamInfo<Construction>& construction) {
                           return std::string(construction.param.name);
                         });

TEST(Descriptors, LosingDescriptorsMidSessionFailsTheReconnectOnly) {
  ServiceProcess service(Echoing());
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

TEST(Pacing, LongRepliesBelowTheBoundAreGatheredWhole) {
  ServiceProcess service(Echoing());
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
  ASSERT_NE(handle, nullptr);
  for (std::size_t size : {std::size_t{16} << 20, std::size_t{20} << 20}) {
    std::string reply = Query(handle, "sim.flood " + std::to_string(size));
    ASSERT_EQ(reply.size(), size);
    EXPECT_EQ(reply.substr(0, 5), "abcde");
    EXPECT_EQ(reply.find('\n'), std::string::npos);
    EXPECT_EQ(Query(handle, "next"), "re:next") << "nothing of the flood is left behind";
  }
  EXPECT_EQ(handle->fd >= 0, true) << "both ended on the prompt: one connection";
  k7_cli_shutdown(&handle);
}

// A service that streams twice the bound without a pause: a query, a send and a connect each
// fail once the read has taken in the bound, instead of growing the host or never returning,
// and memory stays near the bound.
TEST(Pacing, FloodBeyondTheBoundFailsQuerySendAndConnect) {
  const std::string flood = "sim.flood " + std::to_string(2 * std::size_t{K7_CLI_MAX_READ_BYTES});
  ServiceProcess service(Echoing());
  const int baseline = OpenDescriptorCount();
  const long before_kb = ResidentKilobytes();
  const auto start = std::chrono::steady_clock::now();
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(Query(handle, flood), "<failed:" + std::to_string(EIO) + ">");
  EXPECT_EQ(handle->fd, -1);
  errno = 0;
  EXPECT_EQ(k7_cli_send(handle, flood.c_str()), 0);
  EXPECT_EQ(errno, EIO);
  k7_cli_shutdown(&handle);
  {
    SocketPathOverride env(service.path());
    VQTCliCommandSender sender;
    EXPECT_THROW(sender.tryToQueryCliCommand(flood), CommandFailureException);
    EXPECT_EQ(errno, EMSGSIZE) << "the sender tells why";
  }
  vqtsim::ServiceOptions flooding;
  flooding.faults.greeting_flood_bytes = 2 * std::size_t{K7_CLI_MAX_READ_BYTES};
  ServiceProcess greeter(flooding);
  errno = 0;
  EXPECT_EQ(k7_cli_initialise(greeter.path().c_str(), 100), nullptr);
  EXPECT_EQ(errno, EIO);
  // A generous bound that only a read without end would miss.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  if (!kSanitized) {  // the sanitizers' allocator keeps freed memory in quarantine
    const long grown_kb = ResidentKilobytes() - before_kb;
    EXPECT_LT(grown_kb, static_cast<long>(2 * K7_CLI_MAX_READ_BYTES / 1024))
        << "grew by " << grown_kb << " KiB";
  }
  EXPECT_EQ(OpenDescriptorCount(), baseline);
}

// An exchange keeps a reply whole up to the bound, the prompt behind it not counted; one byte
// more fails. Each flood reached the service as its own command.
TEST(Pacing, ReplyUpToTheBoundIsReturnedWholeAndOneByteMoreFails) {
  constexpr std::size_t kBound = K7_CLI_MAX_READ_BYTES;
  ServiceProcess service(Echoing());
  const int baseline = OpenDescriptorCount();
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
  ASSERT_NE(handle, nullptr);
  std::vector<std::string> sent;
  for (std::size_t bytes : {kBound - 1, kBound}) {
    sent.push_back("sim.flood " + std::to_string(bytes));
    const std::string reply = Query(handle, sent.back(), 1000);
    EXPECT_EQ(reply.size(), bytes) << reply.substr(0, 40);
    EXPECT_EQ(reply.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos)
        << "the flood's letters only, no prompt";
  }
  sent.push_back("sim.flood " + std::to_string(kBound + 1));
  EXPECT_EQ(Query(handle, sent.back(), 1000), "<failed:" + std::to_string(EIO) + ">");
  EXPECT_EQ(handle->fd, -1);
  k7_cli_shutdown(&handle);
  {
    SocketPathOverride env(service.path());
    VQTCliCommandSender sender;
    sent.push_back("sim.flood " + std::to_string(kBound));
    EXPECT_EQ(sender.tryToQueryCliCommand(sent.back()).size(), kBound);
  }
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  ASSERT_TRUE(service.WaitForOpenConnections(0));
  EXPECT_EQ(service.Commands(), sent);
}

TEST(Pacing, TrickleBelowTheQuietPeriodIsGatheredUntilThePrompt) {
  // One byte every 90 ms: each pause is shorter than the 100 ms quiet period, so the read goes
  // on. A pause stretched past 100 ms by a loaded machine ends the read early with a prefix,
  // which is the designed behaviour too; that connection is then closed, so the rest of the
  // trickle cannot reach the next command, which gets its own reply on a new connection.
  ServiceProcess service(Echoing());
  SocketPathOverride env(service.path());
  VQTCliCommandSender sender;
  const std::string whole = "ddddd";
  std::string reply = sender.tryToQueryCliCommand("sim.drip 90 ddddd");
  EXPECT_EQ(whole.compare(0, reply.size(), reply), 0) << "not a prefix: " << reply;
  EXPECT_EQ(sender.tryToQueryCliCommand("after"), "re:after");
  const std::vector<Event> lines = service.LineEvents();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().line, "after");
  EXPECT_EQ(lines.back().connection, reply == whole ? 1 : 2);
}

TEST(Pacing, TrickleOnTheCClientWithALongerQuietPeriodIsAlwaysWhole) {
  ServiceProcess service(Echoing());
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 1000);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(Query(handle, "sim.drip 20 dddddddddd"), "dddddddddd");
  k7_cli_shutdown(&handle);
}

}  // namespace
