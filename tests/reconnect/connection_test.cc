// The next call after the service dropped the connection, was killed or died mid-reply
// reconnects: the socket client and the command sender against a stand-in service in a
// process of its own, which drops connections, is killed and started again on the same socket,
// or dies after part of a reply. A call that cannot be served fails, nothing stays open, and
// the call after the service is back is served on a new connection.
#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/k7_cli.h>
#include <vqtcli/transport.h>

#include "cli/k7_cli_handle.h"
#include "tests/support/open_fds.h"
#include "tests/support/service_process.h"
#include "tests/support/socket_path_override.h"

#ifndef VQT_CLI_SIM_PATH
#error "VQT_CLI_SIM_PATH must name vqt-cli-sim"
#endif

namespace {

using vqttest::Echoing;
using vqttest::OpenDescriptorCount;
using vqttest::ServiceProcess;
using vqttest::SocketPathOverride;

// Queries through the C interface; "<failed:errno>" on failure.
std::string Query(k7_cli_handle* handle, const std::string& command) {
  char* reply = nullptr;
  if (!k7_cli_query(handle, command.c_str(), &reply, 0)) {
    return "<failed:" + std::to_string(errno) + ">";
  }
  std::string text(reply);
  std::free(reply);
  return text;
}

// A service that drops each connection after it has read N lines (the empty line that learns
// the prompt included), without answering the last one. Closing a connection is an end of
// stream for the read in progress, not a failure: what arrived is returned, and the handle
// closes its end at once, so that the next command connects anew instead of failing on the
// dead connection.
class ReconnectAfterDrop : public ::testing::TestWithParam<int> {};

TEST_P(ReconnectAfterDrop, EveryDropEndsOneReplyAndTheNextCommandReconnectsAtOnce) {
  const int n = GetParam();
  vqtsim::ServiceOptions options = Echoing();
  options.faults.close_after_lines = n;
  ServiceProcess service(options);
  const int baseline = OpenDescriptorCount();
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
  ASSERT_NE(handle, nullptr);
  // Per connection: the empty line learns the prompt, n - 2 commands are answered, the next
  // is dropped: its reply is empty, not a failure, and the command after it connects anew.
  const int per_connection = n - 1;
  std::vector<std::string> expected;  // "connection:line", as the service is to see them
  for (int i = 0; i < 3 * per_connection; ++i) {
    const std::string connection = std::to_string(1 + i / per_connection) + ":";
    if (i % per_connection == 0) expected.push_back(connection);
    const std::string command = "c" + std::to_string(i);
    expected.push_back(connection + command);
    const bool dropped = i % per_connection == per_connection - 1;
    EXPECT_EQ(Query(handle, command), dropped ? "" : "re:" + command) << "call " << i;
    EXPECT_EQ(handle->fd == -1, dropped) << "call " << i;
    EXPECT_EQ(OpenDescriptorCount(), baseline + (dropped ? 0 : 1)) << "call " << i;
  }
  k7_cli_shutdown(&handle);
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  ASSERT_TRUE(service.WaitForOpenConnections(0));
  std::vector<std::string> seen;
  for (const auto& line : service.LineEvents()) {
    seen.push_back(std::to_string(line.connection) + ":" + line.line);
  }
  EXPECT_EQ(seen, expected) << "each dropped command on the connection it ended";
}

INSTANTIATE_TEST_SUITE_P(, ReconnectAfterDrop, ::testing::Values(2, 3, 7));

// A service program that is killed and started again on the same socket, and a line it
// answers.
struct KilledService {
  const char* name;
  const char* program;
  vqtsim::ServiceOptions options;
  std::string line;
  std::string reply;
};
void PrintTo(const KilledService& service, std::ostream* out) { *out << service.name; }

vqtsim::ServiceOptions SampleCard() {
  vqtsim::ServiceOptions device;
  device.device.cards = {{1, "K7SER"}};
  device.device.inputs = {{{1, 2}, "high"}};
  return device;
}

class ReconnectAfterKill : public ::testing::TestWithParam<KilledService> {};

TEST_P(ReconnectAfterKill, KilledServiceFailsEachCallOnceAndTheFirstCallAfterItsReturnReconnects) {
  const KilledService& c = GetParam();
  ServiceProcess service(c.options, c.program);
  SocketPathOverride env(service.path());
  const int baseline = OpenDescriptorCount();
  VQTCliCommandSender sender;
  EXPECT_EQ(sender.tryToQueryCliCommand(c.line), c.reply);
  service.Kill();
  // The first call meets the dead connection, the others a reconnect that finds nobody
  // listening: each fails once, nothing retried.
  for (int i = 0; i < 3; ++i) {
    try {
      sender.tryToQueryCliCommand(c.line);
      ADD_FAILURE() << "a query to a dead service must fail (call " << i << ")";
    } catch (const CommandFailureException& e) {
      EXPECT_EQ(e.message, "Error queriing command [" + c.line + "]");
      EXPECT_EQ(e.command, "");
    }
    EXPECT_EQ(OpenDescriptorCount(), baseline) << "a failed call leaves nothing open";
  }
  EXPECT_THROW(VQTCliCommandSender(), InitialisationFailureException);
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  service.Start();
  EXPECT_EQ(sender.tryToQueryCliCommand(c.line), c.reply);
  sender.tryToSendCliCommand("administration.reset.reset");
  EXPECT_EQ(OpenDescriptorCount(), baseline + 1);
}

INSTANTIATE_TEST_SUITE_P(, ReconnectAfterKill,
                         ::testing::Values(KilledService{"TestSim", vqttest::kTestSimProgram,
                                                         Echoing(), "probe", "re:probe"},
                                           KilledService{"Simulator", VQT_CLI_SIM_PATH,
                                                         SampleCard(), "status.sio1.input_2",
                                                         "high"}),
                         [](const ::testing::TestParamInfo<KilledService>& service) {
                           return std::string(service.param.name);
                         });

TEST(ReconnectAfterCrash, ServiceKilledMidReplyFailsTheCallAndTheNextReconnects) {
  // The service answers "crash" with part of a reply, and dies.
  vqtsim::ServiceOptions options = Echoing();
  options.replies["crash"] = "partial reply";
  options.faults.crash_line = "crash";
  ServiceProcess service(options);
  SocketPathOverride env(service.path());
  const int baseline = OpenDescriptorCount();
  VQTCliCommandSender sender;
  // The read ends at end of stream, so the query returns what arrived; the call after it
  // writes to the dead connection and fails.
  EXPECT_EQ(sender.tryToQueryCliCommand("crash"), "partial reply");
  try {
    sender.tryToSendCliCommand("while down");
    ADD_FAILURE() << "a send to a dead service must fail";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.message, "Sending command [while down] to CLI failed");
  }
  EXPECT_EQ(OpenDescriptorCount(), baseline + 0);
  service.Kill();
  service.Start();
  EXPECT_EQ(sender.tryToQueryCliCommand("back"), "re:back");
}

}  // namespace
