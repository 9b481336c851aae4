// The rebooter against the stand-in service: one reset line per call, its reply ignored.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/outputs.h>

#include "tests/support/service_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class RebooterTest : public vqttest::ServiceFixture {};

TEST_F(RebooterTest, EachCallSendsTheResetLineAndIgnoresTheReply) {
  // A reply that reads like an error, so that ignoring it can be observed: both calls below must
  // return without throwing.
  service().SetReply("administration.reset.reset", "Error: not now");
  Rebooter* rebooter = new VQTCliRebooter();
  const int connection = NewestConnection();
  // Two calls show that the connection is kept and used again after the first reset line.
  rebooter->tryToReboot();
  rebooter->tryToReboot();
  EXPECT_EQ(service().Lines(connection),
            (Lines{"", "administration.reset.reset", "administration.reset.reset"}));
  delete rebooter;
  EXPECT_TRUE(service().WaitForOpenConnections(0));
}

TEST_F(RebooterTest, BrokenExchangeReachesTheCallerAsTheSendersFailure) {
  VQTCliRebooter rebooter;
  // Ignoring the reply does not extend to a failed exchange, which must still reach the caller as
  // an exception.
  BreakExchangesOf("administration.reset.reset");
  try {
    rebooter.tryToReboot();
    FAIL() << "the reset over a closed connection passed";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.message, "Sending command [administration.reset.reset] to CLI failed");
    // Empty because the exchange itself failed; the reset line is named in the message instead.
    EXPECT_EQ(e.command, "");
  }
}

}  // namespace
