// The input poller against a stand-in service in a process of its own that is stopped or killed
// and started again as a device with another card: the poller looks the card up again on the
// new connection before it sends a status line there.
#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/input_poller.h>

#include "tests/support/open_fds.h"
#include "tests/support/service_process.h"
#include "tests/support/socket_path_override.h"

namespace {

using Lines = std::vector<std::string>;

const char kLookup[] = "status.device_info.slot[1].board_type";

vqtsim::ServiceOptions DeviceWith(const std::string& card, const std::string& level) {
  vqtsim::ServiceOptions options;
  options.device.cards = {{1, card}};
  options.device.inputs = {{{1, 2}, level}};
  return options;
}

TEST(ReconnectInputPoller, ANewConnectionGetsANewLookupBeforeItsFirstStatusLine) {
  vqttest::ServiceProcess sim(DeviceWith("K7SER", "high"));
  vqttest::SocketPathOverride env(sim.path());
  const int fds = vqttest::OpenDescriptorCount();
  {
    InputPoller poller({"1.2"});
    EXPECT_EQ(poller.tryToReadInputState(0), "high");
    EXPECT_EQ(sim.Lines(), (Lines{"", kLookup, "status.sio1.input_2"}));

    // Stopped between two reads: the service closed the poller's connection, and nothing
    // failed. The poller notices before its next line, which goes out on a new connection.
    sim.Kill(SIGTERM);
    sim.Start(DeviceWith("K7ETH", "low"));
    EXPECT_EQ(poller.tryToReadInputState(0), "low");
    EXPECT_EQ(sim.Lines(), (Lines{"", kLookup, "status.ethernet1.input_2"}));

    // Killed: the read fails on the line it could not exchange, the lookup's.
    sim.Kill(SIGKILL);
    try {
      poller.tryToReadInputState(0);
      ADD_FAILURE() << "a read from a killed service passed";
    } catch (const CommandFailureException& e) {
      EXPECT_EQ(e.message, std::string("Error queriing command [") + kLookup + "]");
      EXPECT_EQ(e.command, "");
    }
    EXPECT_EQ(vqttest::OpenDescriptorCount(), fds) << "a failed read leaves nothing open";
    sim.Start(DeviceWith("K7SER", "high"));
    EXPECT_EQ(poller.tryToReadInputState(0), "high");
    EXPECT_EQ(poller.tryToReadInputState(0), "high");
    EXPECT_EQ(sim.Lines(),
              (Lines{"", kLookup, "status.sio1.input_2", "status.sio1.input_2"}));
  }
  EXPECT_EQ(vqttest::OpenDescriptorCount(), fds);
}

}  // namespace
