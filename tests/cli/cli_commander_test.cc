// The raw commander against the stand-in service: the host's lines go out as they are, the
// replies come back as they are, and the sender's failures pass through.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/cli_commander.h>
#include <vqtcli/exceptions.h>

#include "tests/support/open_fds.h"
#include "tests/support/service_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class CliCommanderTest : public vqttest::ServiceFixture {};

TEST_F(CliCommanderTest, PassesHostLinesUnchangedAndReturnsRepliesUnchanged) {
  service().SetReply("show status", " two\nlines \n");
  service().SetReply("quiet", "");
  VQTCliCliCommander commander;
  const int connection = NewestConnection();

  EXPECT_EQ(commander.tryToQueryCliCommand("show status"), " two\nlines \n");
  EXPECT_EQ(commander.tryToQueryCliCommand("quiet"), "");
  commander.tryToSendCliCommand("set x=1 ; y");
  // Raw lines are the host's own: a line break inside goes out as two lines, a NUL cuts.
  commander.tryToSendCliCommand("first\nsecond");
  commander.tryToSendCliCommand(std::string("cut\0hidden", 10));
  commander.tryToSendCliCommand("");

  EXPECT_EQ(service().Lines(connection),
            (Lines{"", "show status", "quiet", "set x=1 ; y", "first", "second", "cut", ""}));
}

TEST_F(CliCommanderTest, FailedExchangesCarryTheHostCommandInTheMessage) {
  VQTCliCliCommander commander;
  BreakExchangesOf("show [x]");
  try {
    commander.tryToQueryCliCommand("show [x]");
    FAIL() << "the broken query succeeded";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.message, "Error queriing command [show [x]]");
    EXPECT_EQ(e.command, "");
  }
  // The failed exchange closed the handle; the next command connects anew.
  try {
    EXPECT_EQ(commander.tryToQueryCliCommand("a"), "Error: unknown command: a");
    BreakExchangesOf("set y");
    commander.tryToSendCliCommand("set y");
    FAIL() << "the broken send succeeded";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.message, "Sending command [set y] to CLI failed");
    EXPECT_EQ(e.command, "");
  }
  EXPECT_EQ(service().Commands(), (Lines{"show [x]", "a", "set y"}));
}

TEST_F(CliCommanderTest, DeletingThroughTheInterfaceClosesTheConnection) {
  const int fds_before = vqttest::OpenDescriptorCount();
  CliCommander* commander = new VQTCliCliCommander();
  EXPECT_EQ(service().OpenConnectionCount(), 1);
  delete commander;
  EXPECT_TRUE(service().WaitForOpenConnections(0));
  EXPECT_EQ(vqttest::OpenDescriptorCount(), fds_before);
}

TEST_F(CliCommanderTest, TwoCommandersHoldTwoConnections) {
  VQTCliCliCommander first;
  const int first_connection = NewestConnection();
  VQTCliCliCommander second;
  const int second_connection = NewestConnection();
  first.tryToSendCliCommand("one");
  second.tryToSendCliCommand("two");
  EXPECT_NE(first_connection, second_connection);
  EXPECT_EQ(service().Lines(first_connection), (Lines{"", "one"}));
  EXPECT_EQ(service().Lines(second_connection), (Lines{"", "two"}));
}

}  // namespace
