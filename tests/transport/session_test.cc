// Whole sessions of the socket client and the command sender against a stand-in service in its
// own process: every path through connect, exchange, reconnect and release ends with nothing
// left open or allocated (the latter is checked by the sanitizer and valgrind stages). The
// reconnects after the service dropped a connection or died: tests/reconnect.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/k7_cli.h>
#include <vqtcli/transport.h>

#include "cli/k7_cli_handle.h"
#include "tests/support/bound_socket.h"
#include "tests/support/open_fds.h"
#include "tests/support/service_process.h"
#include "tests/support/socket_path_override.h"

namespace {

using vqttest::Echoing;
using vqttest::OpenDescriptorCount;
using vqttest::ServiceProcess;

std::string Query(k7_cli_handle* handle, const std::string& command, int* result) {
  char* reply = nullptr;
  *result = k7_cli_query(handle, command.c_str(), &reply, 0);
  std::string text = reply != nullptr ? reply : "<none>";
  safefree(reinterpret_cast<void**>(&reply));
  return text;
}

TEST(SocketClientSession, ExchangesClosesReconnectsAndReleasesEverything) {
  ServiceProcess service(Echoing());
  // Taken once the service runs, so descriptors held for the service itself are not counted
  // against the client.
  const int baseline = OpenDescriptorCount();
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(OpenDescriptorCount(), baseline + 1);
  int result = 0;
  EXPECT_EQ(Query(handle, "first", &result), "re:first");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(k7_cli_send(handle, "second"), 1);
  // Closing drops the connection but keeps the handle usable: the count falls to the baseline
  // here, and the same handle serves the next query.
  EXPECT_EQ(k7_cli_close(handle), 0);
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  EXPECT_EQ(Query(handle, "third", &result), "re:third") << "the query reconnects";
  EXPECT_EQ(result, 1);
  k7_cli_shutdown(&handle);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  std::vector<std::string> lines;
  // Each entry is "connection:line". Both connections begin with an empty line, and the "2:"
  // entries prove that "third" travelled over a new connection.
  for (auto& l : service.LineEvents()) lines.push_back(std::to_string(l.connection) + ":" + l.line);
  EXPECT_EQ(lines, (std::vector<std::string>{"1:", "1:first", "1:second", "2:", "2:third"}));
}

// The word in what selects the setup branch in the test body as well as labelling failures, so a
// new word without a branch there would run with an empty path.
struct RefusedStart {
  const char* what;
  int timeout_ms;
  int expected_errno;
};

class SocketClientRefusedStart : public ::testing::TestWithParam<RefusedStart> {};

TEST_P(SocketClientRefusedStart, ReturnsNullWithTheReasonAndLeavesNothingOpen) {
  const RefusedStart& c = GetParam();
  ServiceProcess service(Echoing());
  std::string dir = service.path().substr(0, service.path().rfind('/'));
  std::string path;
  const std::string what = c.what;
  if (what == "service") path = service.path();
  if (what == "missing") path = dir + "/missing.socket";
  // 5 + 103 = 108 characters, which fills Linux's 108-byte sun_path and leaves no room for the
  // terminating NUL.
  if (what == "long") path = "/tmp/" + std::string(103, 'l');
  if (what == "regular file") {
    path = dir + "/plain";
    close(open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  }
  if (what == "unbound socket") {
    // A socket file that nobody listens on any more.
    path = dir + "/dead.socket";
    const int s = vqttest::BoundSocket(path);
    ASSERT_GE(s, 0);
    // Closing a bound Unix socket does not remove its file, so the path stays behind for the
    // connect attempt and is unlinked at the end.
    close(s);
  }
  const int baseline = OpenDescriptorCount();
  errno = 0;
  k7_cli_handle* handle = k7_cli_initialise(what == "null" ? nullptr : path.c_str(), c.timeout_ms);
  // Saved at once, because the checks and the descriptor count below may overwrite errno.
  int reason = errno;
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(reason, c.expected_errno) << c.what;
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  // The handle is null by now, so this also requires shutdown to accept a null handle.
  k7_cli_shutdown(&handle);
  if (what == "regular file") unlink(path.c_str());
  if (what == "unbound socket") unlink(path.c_str());
}

// The two "service" cases use a reachable path, so the timeout alone causes the refusal: 0 gives
// EINVAL, -1 gives EIO.
INSTANTIATE_TEST_SUITE_P(
    Cases, SocketClientRefusedStart,
    ::testing::Values(RefusedStart{"null", 100, EINVAL}, RefusedStart{"service", 0, EINVAL},
                      RefusedStart{"missing", 100, ENODEV}, RefusedStart{"long", 100, ENAMETOOLONG},
                      RefusedStart{"regular file", 100, EIO},
                      RefusedStart{"unbound socket", 100, EIO}, RefusedStart{"service", -1, EIO}));

TEST(SocketClientSession, NegativeQueryTimeoutFailsAndClosesTheHandle) {
  ServiceProcess service(Echoing());
  const int baseline = OpenDescriptorCount();
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
  ASSERT_NE(handle, nullptr);
  char* reply = nullptr;
  errno = 0;
  EXPECT_EQ(k7_cli_query(handle, "x", &reply, -1), 0);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(reply, nullptr);
  // Counted before shutdown, so it is the failed query itself that must have closed the
  // connection.
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  k7_cli_shutdown(&handle);
}

TEST(CommandSenderSession, QueriesSendsAndReleasesItsConnection) {
  ServiceProcess service(Echoing());
  // The sender is constructed without a path, so the override must be in place first.
  vqttest::SocketPathOverride env(service.path());
  const int baseline = OpenDescriptorCount();
  {
    VQTCliCommandSender sender;
    EXPECT_TRUE(sender.isConnectedSuccessfully());
    EXPECT_EQ(sender.tryToQueryCliCommand("status"), "re:status");
    // The explicit length 10 (3 + 1 + 6) keeps the NUL and "hidden" in the string; the service
    // must still receive only "cut".
    sender.tryToSendCliCommand(std::string("cut\0hidden", 10));
    EXPECT_EQ(OpenDescriptorCount(), baseline + 1);
  }
  // The inner scope has ended, so the sender's destructor has run before this count.
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  EXPECT_EQ(service.Commands(), (std::vector<std::string>{"status", "cut"}));
}

TEST(CommandSenderSession, FailedConstructionLeavesNothingOpen) {
  ServiceProcess service(Echoing());
  std::string missing = service.path() + ".missing";
  vqttest::SocketPathOverride env(missing);
  const int baseline = OpenDescriptorCount();
  // No destructor runs for an object whose constructor throws, so the constructor has to release
  // whatever it had opened.
  EXPECT_THROW(VQTCliCommandSender(), InitialisationFailureException);
  EXPECT_EQ(OpenDescriptorCount(), baseline);
}

}  // namespace
