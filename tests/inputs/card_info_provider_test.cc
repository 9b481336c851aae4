// The slot card lookup against the stand-in service: one short-lived connection per lookup,
// exact type codes, and the one diagnostic line for an unknown card.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/inputs.h>

#include "tests/support/open_fds.h"
#include "tests/support/service_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Scripts the service's reply to a slot's board type query, runs a lookup through CardInfoProvider
// or tryToLookUpCard, and checks the result together with the traffic the service recorded and the
// descriptors the process holds. BoardTypeLine builds the query text for both the scripted reply
// and the expected traffic, so slot 4 gives "status.device_info.slot[4].board_type". Loops that
// compare exact traffic clear the record in every round. The last test does without the fixture
// and points the socket path at a place with no service.
std::string BoardTypeLine(int slot) {
  return "status.device_info.slot[" + std::to_string(slot) + "].board_type";
}

class CardInfoProviderTest : public vqttest::ServiceFixture {};

TEST_F(CardInfoProviderTest, KnownTypesGiveTheirBoardNameOverOneShortConnection) {
  const struct {
    int slot;
    const char* type;
    const char* name;
  } cases[] = {{1, "K7SER", "sio"}, {2, "K7ETH", "ethernet"}, {3, "K7LTE", "lte"}};
  for (const auto& c : cases) {
    service().SetReply(BoardTypeLine(c.slot), c.type);
    // Drops what the previous round recorded, since the comparison of Commands() below expects
    // this round's query alone.
    service().ClearEvents();
    // Taken before the provider exists and compared while it is still alive, so a descriptor kept
    // between calls would show up too.
    const int fds_before = vqttest::OpenDescriptorCount();
    CardInfoProvider provider;
    std::string name = "previous";
    EXPECT_TRUE(provider.get_board_name(c.slot, name));
    EXPECT_EQ(name, c.name);
    // Lines() includes the empty line that opens the exchange, while Commands() leaves it out;
    // together they show one query on one new connection.
    EXPECT_EQ(service().Lines(NewestConnection()), (Lines{"", BoardTypeLine(c.slot)}));
    EXPECT_EQ(service().Commands(), Lines{BoardTypeLine(c.slot)});
    EXPECT_TRUE(service().WaitForOpenConnections(0)) << "the lookup's connection stayed open";
    EXPECT_EQ(vqttest::OpenDescriptorCount(), fds_before);
  }
}

TEST_F(CardInfoProviderTest, UnknownTypePrintsOneLineAndKeepsTheName) {
  // Apart from "K7XYZ" and the empty reply, these differ from a known type only in case or
  // whitespace, so any folding or trimming would make them match.
  for (const char* reply : {"k7ser", "K7SER\n", " K7SER", "K7XYZ", ""}) {
    service().SetReply(BoardTypeLine(4), reply);
    CardInfoProvider provider;
    std::string name = "previous";
    ::testing::internal::CaptureStdout();
    const bool known = provider.get_board_name(4, name);
    // The reply is echoed unaltered: "K7SER\n" gives two line breaks, its own and the message's,
    // and an empty reply leaves nothing between the space and the line break.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              std::string("Unknown board type: ") + reply + "\n");
    EXPECT_FALSE(known);
    EXPECT_EQ(name, "previous");
  }
}

// Both answers from one lookup, known card or not, and nothing printed.
TEST_F(CardInfoProviderTest, TypeAndNameComeFromOneSilentLookup) {
  const struct {
    const char* reply;
    bool known;
    const char* name;  // the board name told ("": unknown)
  } cases[] = {{"K7SER", true, "sio"}, {"K7ETH", true, "ethernet"}, {"K7LTE", true, "lte"},
               {"K7XYZ", false, ""},   {"k7ser", false, ""},        {"", false, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    service().SetReply(BoardTypeLine(4), c.reply);
    service().ClearEvents();
    const int fds_before = vqttest::OpenDescriptorCount();
    ::testing::internal::CaptureStdout();
    const CardInfo card = tryToLookUpCard(4);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // An unknown card still reports its type: "K7XYZ" comes back as boardType with an empty
    // boardName, so the empty name is what marks it unknown.
    EXPECT_EQ(!card.boardName.empty(), c.known);
    EXPECT_EQ(card.boardType, c.reply);
    EXPECT_EQ(card.boardName, c.name);
    EXPECT_EQ(service().Lines(NewestConnection()), (Lines{"", BoardTypeLine(4)}));
    EXPECT_EQ(service().Commands(), Lines{BoardTypeLine(4)});
    EXPECT_TRUE(service().WaitForOpenConnections(0)) << "the lookup's connection stayed open";
    EXPECT_EQ(vqttest::OpenDescriptorCount(), fds_before);
  }
}

TEST_F(CardInfoProviderTest, TypeIsReplacedAndSlotsArePassedOnUnchecked) {
  // The slot goes into the query as plain text without a range check, so -1 must reach the service
  // as "slot[-1]".
  service().SetReply(BoardTypeLine(-1), "K7ETH");
  service().SetReply(BoardTypeLine(0), "");
  CardInfoProvider provider;
  std::string type = "old text";
  EXPECT_TRUE(provider.get_board_type(-1, type));
  EXPECT_EQ(type, "K7ETH");
  // An empty reply is a successful query here: it returns true and must replace the "K7ETH" left
  // by the call before.
  EXPECT_TRUE(provider.get_board_type(0, type));
  EXPECT_EQ(type, "");
  EXPECT_EQ(service().Commands(), (Lines{"status.device_info.slot[-1].board_type",
                                         "status.device_info.slot[0].board_type"}));
}

TEST_F(CardInfoProviderTest, FailedQueryPassesThroughAndReleasesTheConnection) {
  BreakExchangesOf(BoardTypeLine(5));
  const int fds_before = vqttest::OpenDescriptorCount();
  CardInfoProvider provider;
  std::string type = "kept";
  std::string name = "kept";
  // A try block rather than EXPECT_THROW, because the message is examined as well; an exception of
  // another type would escape and fail the test.
  try {
    provider.get_board_type(5, type);
    FAIL() << "the query over a closed connection passed";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.message, "Error queriing command [" + BoardTypeLine(5) + "]");
  }
  try {
    tryToLookUpCard(5);
    FAIL() << "the query over a closed connection passed";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.message, "Error queriing command [" + BoardTypeLine(5) + "]");
  }
  // The failed query must not have touched the caller's string.
  EXPECT_EQ(type, "kept");
  EXPECT_EQ(name, "kept");
  EXPECT_TRUE(service().WaitForOpenConnections(0));
  EXPECT_EQ(vqttest::OpenDescriptorCount(), fds_before);
}

TEST(CardInfoProviderAbsentServiceTest, EveryOperationThrowsInitialisationFailure) {
  // Stays in scope to the end of the test, so every operation below meets the missing socket.
  vqttest::SocketPathOverride absent("/nonexistent-vqtcli-test/cli.socket");
  const int fds_before = vqttest::OpenDescriptorCount();
  // Building the provider succeeds without a service; the failure belongs to the operations, since
  // each of them connects for itself.
  CardInfoProvider provider;
  std::string text = "kept";
  std::string name = "kept";
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(provider.get_board_type(1, text), InitialisationFailureException);
  EXPECT_THROW(provider.get_board_name(1, text), InitialisationFailureException);
  EXPECT_THROW(tryToLookUpCard(1), InitialisationFailureException);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(vqttest::OpenDescriptorCount(), fds_before);
}

}  // namespace
