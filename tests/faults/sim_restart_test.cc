// The command sender against the stand-in service program vqt-cli-sim run as a child process,
// which is killed and started again: calls fail while it is away (each exactly once, nothing
// retried), and the next call after its return reconnects.
#include <string>

#include <gtest/gtest.h>
#include <vqtcli/transport.h>

#include "tests/support/open_fds.h"
#include "tests/support/service_process.h"
#include "tests/support/socket_path_override.h"

#ifndef VQT_CLI_SIM_PATH
#error "VQT_CLI_SIM_PATH must name vqt-cli-sim"
#endif

namespace {

using vqttest::OpenDescriptorCount;

TEST(SimRestart, KilledServiceFailsEachCallOnceAndTheFirstCallAfterItsReturnReconnects) {
  vqtsim::ServiceOptions device;
  device.device.cards = {{1, "K7SER"}};
  device.device.inputs = {{{1, 2}, "high"}};
  vqttest::ServiceProcess sim(device, VQT_CLI_SIM_PATH);
  vqttest::SocketPathOverride env(sim.path());
  const int baseline = OpenDescriptorCount();
  VQTCliCommandSender sender;
  const std::string line = "status.sio1.input_2";
  EXPECT_EQ(sender.tryToQueryCliCommand(line), "high");
  sim.Kill();
  for (int i = 0; i < 3; ++i) {
    try {
      sender.tryToQueryCliCommand(line);
      ADD_FAILURE() << "a query to a dead service must fail (call " << i << ")";
    } catch (const CommandFailureException& e) {
      EXPECT_EQ(e.message, "Error queriing command [" + line + "]");
      EXPECT_EQ(e.command, "");
    }
    EXPECT_EQ(OpenDescriptorCount(), baseline) << "a failed call leaves nothing open";
  }
  EXPECT_THROW(VQTCliCommandSender(), InitialisationFailureException);
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  sim.Start();
  EXPECT_EQ(sender.tryToQueryCliCommand(line), "high");
  sender.tryToSendCliCommand("administration.reset.reset");
  EXPECT_EQ(OpenDescriptorCount(), baseline + 1);
}

}  // namespace
