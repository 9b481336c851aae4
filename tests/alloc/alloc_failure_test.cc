// Every allocation that a session makes is made to fail, one run per allocation, until a run
// completes with no failure injected. Each run must end cleanly: the call in which the
// allocation failed reports failure in the way its interface promises, every other call works,
// and afterwards no armed allocation is live and no descriptor is open.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <vqtcli/inputs.h>
#include <vqtcli/k7_cli.h>
#include <vqtcli/messaging.h>
#include <vqtcli/transport.h>

#include "tests/alloc/failing_allocator.h"
#include "tests/support/open_fds.h"
#include "tests/support/service_process.h"
#include "tests/support/socket_path_override.h"

namespace {

using vqttest::Echoing;
using vqttest::OpenDescriptorCount;
// The service runs in a process of its own: its allocations and descriptors are not the
// session's.
using vqttest::ServiceProcess;
using vqttest::alloc::Armed;

constexpr long kMaxRuns = 5000;

// Where the run's injected failure happened, relative to one step.
struct Step {
  long before = vqttest::alloc::Count();
  // True when the injected failure fell inside this step.
  bool Injected() const {
    return vqttest::alloc::Injected() && vqttest::alloc::Count() >= failAt() && failAt() > before;
  }
  static long failAt() { return fail_at_; }
  static long fail_at_;
};
long Step::fail_at_ = 0;

void StartRun(long fail_at) {
  Step::fail_at_ = fail_at;
  vqttest::alloc::StartRun(fail_at);
}

// One query step of the C session: the reply is right, or the call failed with EIO because
// an allocation inside it failed.
void QueryStep(k7_cli_handle* handle, const std::string& command, long n) {
  Step step;
  char* reply = nullptr;
  int result;
  errno = 0;
  {
    Armed armed;
    result = k7_cli_query(handle, command.c_str(), &reply, 0);
  }
  int reason = errno;
  if (result == 1) {
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(std::string(reply), "re:" + command) << "run " << n;
    std::free(reply);
  } else {
    EXPECT_TRUE(step.Injected()) << "query " << command << " failed without cause, run " << n;
    EXPECT_EQ(reason, EIO) << "run " << n;
    EXPECT_EQ(reply, nullptr) << "a failed query must not write the place, run " << n;
  }
}

void SendStep(k7_cli_handle* handle, const std::string& command, long n) {
  Step step;
  int result;
  errno = 0;
  {
    Armed armed;
    result = k7_cli_send(handle, command.c_str());
  }
  int reason = errno;
  if (result != 1) {
    EXPECT_TRUE(step.Injected()) << "send " << command << " failed without cause, run " << n;
    EXPECT_EQ(reason, EIO) << "run " << n;
  }
}

// A direct read over a socketpair, where a failed allocation shows as ENOMEM.
void DirectReadStep(long n) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  std::string bytes = std::string(250, 'r') + "> behind";
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  Step step;
  char* reply = nullptr;
  int result;
  errno = 0;
  {
    Armed armed;
    result = k7_cli_read_socket(fds[0], &reply, "> ", 0);
  }
  int reason = errno;
  if (result == 1) {
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(std::string(reply), std::string(250, 'r')) << "run " << n;
    std::free(reply);
  } else {
    EXPECT_TRUE(step.Injected()) << "read failed without cause, run " << n;
    EXPECT_EQ(reason, ENOMEM) << "run " << n;
    EXPECT_EQ(reply, nullptr) << "run " << n;
  }
  close(fds[0]);
  close(fds[1]);
}

// Initialise, query, send, close, reconnect through a query, shut down.
void ClientSession(const std::string& path, long n) {
  DirectReadStep(n);
  Step start;
  k7_cli_handle* handle;
  errno = 0;
  {
    Armed armed;
    handle = k7_cli_initialise(path.c_str(), 100);
  }
  int reason = errno;
  if (handle == nullptr) {
    EXPECT_TRUE(start.Injected()) << "initialise failed without cause, run " << n;
    EXPECT_TRUE(reason == ENOMEM || reason == EIO) << "errno " << reason << ", run " << n;
    return;
  }
  QueryStep(handle, "first", n);
  SendStep(handle, "second", n);
  {
    Armed armed;
    k7_cli_close(handle);
  }
  QueryStep(handle, "third", n);
  {
    Armed armed;
    k7_cli_shutdown(&handle);
  }
  EXPECT_EQ(handle, nullptr);
}

// Construct a sender, query, send, destroy.
void SenderSession(long n) {
  std::optional<VQTCliCommandSender> sender;
  {
    Step step;
    try {
      Armed armed;
      sender.emplace();
    } catch (const InitialisationFailureException&) {
      EXPECT_TRUE(step.Injected()) << "construction failed without cause, run " << n;
      return;
    } catch (const std::bad_alloc&) {
      EXPECT_TRUE(step.Injected()) << "run " << n;
      return;
    }
  }
  {
    Step step;
    std::string command = "status";
    std::string reply = "<threw>";
    try {
      Armed armed;
      reply = sender->tryToQueryCliCommand(std::move(command));
    } catch (const CommandFailureException& e) {
      EXPECT_TRUE(step.Injected()) << "query failed without cause, run " << n;
      EXPECT_EQ(e.message, "Error queriing command [status]") << "run " << n;
    } catch (const std::bad_alloc&) {
      EXPECT_TRUE(step.Injected()) << "run " << n;
    }
    if (reply != "<threw>") {
      EXPECT_EQ(reply, "re:status") << "run " << n;
    }
  }
  {
    Step step;
    std::string command = "note";
    try {
      Armed armed;
      sender->tryToSendCliCommand(std::move(command));
    } catch (const CommandFailureException& e) {
      EXPECT_TRUE(step.Injected()) << "send failed without cause, run " << n;
      EXPECT_EQ(e.message, "Sending command [note] to CLI failed") << "run " << n;
    } catch (const std::bad_alloc&) {
      EXPECT_TRUE(step.Injected()) << "run " << n;
    }
  }
  Armed armed;
  sender.reset();
}

// Runs `action` armed inside a step: true when it completed, false when it threw one of the
// exceptions an allocation failure may cause (checked to happen only with a failure injected
// in this step).
template <class Action>
bool DeviceStep(const char* what, long n, Action action) {
  Step step;
  try {
    Armed armed;
    action();
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const InitialisationFailureException&) {
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.command, "") << what << ", run " << n << ": " << e.message;
  }
  EXPECT_TRUE(step.Injected()) << what << " failed without cause, run " << n;
  return false;
}

// One input read and one e-mail to two recipients through the device objects.
void DeviceSession(long n) {
  {
    std::optional<VQTCliInputReader> reader;
    if (DeviceStep("input reader construction", n, [&] { reader.emplace("1.2"); })) {
      std::string level;
      if (DeviceStep("input read", n, [&] { level = reader->tryToReadInputState(); })) {
        EXPECT_EQ(level, "high") << "run " << n;
      }
      Armed armed;
      reader.reset();
    }
  }
  std::optional<VQTCliEmailMessageSender> mailer;
  EmailMessage message("ops@example.com;desk@example.com", "line one\nline two", "alarm");
  if (DeviceStep("e-mail sender construction", n, [&] { mailer.emplace(message); })) {
    DeviceStep("e-mail", n, [&] { mailer->tryToSendEmailMessage(); });
    Armed armed;
    mailer.reset();
  }
}

// Runs `session` with the 1st, 2nd, ... allocation failing until a run has no failure left to
// inject; returns how many allocations the session makes.
// With `stride` > 1, only the runs first, first + stride, ... are made (a shard of the whole).
template <class Session>
long FailEveryAllocation(Session session, long first = 1, long stride = 1) {
  // A warm-up run, uncounted, so that one-time objects exist before the counting starts.
  StartRun(0);
  vqttest::alloc::SetEnabled(false);
  session(0);
  vqttest::alloc::SetEnabled(true);
  if (::testing::Test::HasFailure()) return -1;
  const int descriptors = OpenDescriptorCount();
  for (long n = first; n <= kMaxRuns; n += stride) {
    StartRun(n);
    session(n);
    const bool injected = vqttest::alloc::Injected();
    const long count = vqttest::alloc::Count();
    EXPECT_EQ(vqttest::alloc::Live(), 0) << "allocations leaked by run " << n;
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "descriptors leaked by run " << n;
    if (::testing::Test::HasFailure()) return -1;
    if (!injected) return count;
  }
  ADD_FAILURE() << "the session never ran without a failure to inject";
  return -1;
}

TEST(AllocationFailure, EverySocketClientAllocationFailsCleanly) {
  ServiceProcess service(Echoing());
  long sites = FailEveryAllocation([&](long n) { ClientSession(service.path(), n); });
  EXPECT_GT(sites, 0) << "the session must allocate, or nothing was tested";
  std::printf("socket client session: allocation sites exercised N = %ld\n", sites);
}

TEST(AllocationFailure, EveryCommandSenderAllocationFailsCleanly) {
  ServiceProcess service(Echoing());
  vqttest::SocketPathOverride env(service.path());
  long sites = FailEveryAllocation([&](long n) { SenderSession(n); });
  EXPECT_GT(sites, 0) << "the session must allocate, or nothing was tested";
  std::printf("command sender session: allocation sites exercised N = %ld\n", sites);
}

// Each device run costs three connections, so the runs are spread over shards that ctest runs
// side by side: shard k makes the runs k + 1, k + 1 + kShards, ...
constexpr long kShards = 8;

class DeviceAllocationFailure : public ::testing::TestWithParam<long> {};

TEST_P(DeviceAllocationFailure, EveryAllocationOfAnInputReadAndAnEmailFailsCleanly) {
  vqtsim::ServiceOptions device;  // the device takes the e-mail
  device.device.cards = {{1, "K7SER"}};
  device.device.inputs = {{{1, 2}, "high"}};
  ServiceProcess service(device);
  vqttest::SocketPathOverride env(service.path());
  long sites = FailEveryAllocation([&](long n) { DeviceSession(n); }, GetParam() + 1, kShards);
  EXPECT_GT(sites, 0) << "the session must allocate, or nothing was tested";
  std::printf("device session: allocation sites exercised N = %ld (shard %ld of %ld)\n", sites,
              GetParam() + 1, kShards);
  // A clean run reaches the service with every line of the session (all recorded once the
  // connections have ended).
  ASSERT_TRUE(service.WaitForOpenConnections(0));
  EXPECT_EQ(service.Commands().back(), "help.debug.email.submit");
}

INSTANTIATE_TEST_SUITE_P(Shards, DeviceAllocationFailure, ::testing::Range(0L, kShards));

}  // namespace
