// The input poller against the stand-in service: one connection, each card looked up once on
// it, and again after a failure, an answer that is no level, or a reconnect; its failures are
// the input reader's.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/cli_failure.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/input_poller.h>
#include <vqtcli/inputs.h>

#include "sim/device/device_model.h"
#include "tests/support/open_fds.h"
#include "tests/support/service_fixture.h"
#include "tests/support/socket_path_override.h"

namespace {

using Lines = std::vector<std::string>;

// Drives InputPoller, and at the end tryToLookUpCard, against a service whose device model the
// fixture fills, and checks the levels returned as well as the lines the service recorded.
// Building a poller opens its connection; a read then sends a board type query if the slot's card
// is not remembered, and after it a status line made from the board name, such as
// "status.sio1.input_2" for the name "1.2". Poller() clears the record after construction, so
// expected lists begin with the first read. Between reads the tests change the model or inject
// faults to see which cards are forgotten.
std::string BoardTypeLine(int slot) {
  return "status.device_info.slot[" + std::to_string(slot) + "].board_type";
}

class InputPollerTest : public vqttest::ServiceFixture {
 protected:
  void SetUp() override {
    // Has to come first, because the lines after it already use the service.
    ServiceFixture::SetUp();
    service().WithDevice([](vqtsim::DeviceModel& device) {
      device.SetCard(1, "K7SER");
      device.SetCard(2, "K7ETH");
      device.SetCard(3, "K7LTE");
      // A type without a board name, for the tests in which the lookup is answered but the card
      // stays unknown.
      device.SetCard(4, "K7XYZ");
      device.SetInput(1, 1, "low");
      device.SetInput(1, 2, "high");
      device.SetInput(2, 1, "high");
      device.SetInput(3, 2, "low");
    });
  }

  // Builds a poller and forgets what building it sent (the empty line learning the prompt).
  static std::unique_ptr<InputPoller> Poller(const std::vector<std::string>& names) {
    auto poller = std::make_unique<InputPoller>(names);
    // Only the record is emptied; the connection stays open and carries the reads that follow.
    service().ClearEvents();
    return poller;
  }
};

TEST_F(InputPollerTest, LooksEachCardUpOnceOnItsOwnConnection) {
  // Connections are counted as a difference, so any made before the poller do not matter.
  const int before = service().ConnectionCount();
  const auto poller = Poller({"1.1", "1.2", "2.1"});
  EXPECT_EQ(service().ConnectionCount(), before + 1);
  const int own = NewestConnection();

  EXPECT_EQ(poller->tryToReadInputStates(), (Lines{"low", "high", "high"}));
  // Changes a level but not the card: the second poll must fetch the new "low" while still using
  // the remembered board name.
  service().WithDevice([](vqtsim::DeviceModel& device) { device.SetInput(1, 2, "low"); });
  EXPECT_EQ(poller->tryToReadInputStates(), (Lines{"low", "low", "high"}));

  EXPECT_EQ(service().Commands(),
            (Lines{BoardTypeLine(1), "status.sio1.input_1", "status.sio1.input_2",
                   BoardTypeLine(2), "status.ethernet2.input_1",  // the first poll
                   "status.sio1.input_1", "status.sio1.input_2", "status.ethernet2.input_1"}));
  EXPECT_EQ(service().Lines(own), service().Commands()) << "every line on the poller's connection";
  EXPECT_EQ(service().ConnectionCount(), before + 1);
}

TEST_F(InputPollerTest, LookupUsesTheNumberAndTheStatusLineKeepsTheTextAsWritten) {
  // Both names mean slot 3, so one lookup with the number 3 serves them both, while "03.02" keeps
  // its zeros in "status.lte03.input_02".
  const auto poller = Poller({"03.02", "3.2"});
  EXPECT_EQ(poller->tryToReadInputStates(), (Lines{"low", "low"}));
  EXPECT_EQ(service().Commands(),
            (Lines{BoardTypeLine(3), "status.lte03.input_02", "status.lte3.input_2"}));
}

TEST_F(InputPollerTest, NamesAreJudgedBeforeAnythingIsOpened) {
  const int before = service().ConnectionCount();
  const int fds = vqttest::OpenDescriptorCount();
  // "1x2" and "123" would pass a pattern whose dot admits any character, yet they are refused
  // here; 2147483648 is one more than a 32-bit int can hold.
  for (const char* name :
       {"", "1", "1.", ".2", "1.2.3", "1..2", " 1.2", "1.2 ", "a.b", "1\n2", "1x2", "123",
        "2147483648.1"}) {
    // The valid "1.1" stands first, so a constructor that connected before judging the whole list
    // would show in the counts below.
    EXPECT_THROW(InputPoller({"1.1", name}), InvalidNameException) << "name '" << name << "'";
  }
  EXPECT_EQ(service().ConnectionCount(), before);
  EXPECT_EQ(vqttest::OpenDescriptorCount(), fds);
}

TEST_F(InputPollerTest, ReadableNamesAreThoseTheReaderReads) {
  VQTCliInputReader reader;
  // The names sit on both sides of each limit: 2147483647 is the largest slot number accepted and
  // 2147483648 the first refused, and "1.2\n" differs from a good name by its line break alone.
  for (const char* name :
       {"1.1", "01.1", "1.01", "2147483647.1", "", "1.", "1x2", "123", "2147483648.1", "1.2\n"}) {
    reader.setInputName(name);
    bool read_refused = false;
    try {
      reader.tryToReadInputState();
    } catch (const InvalidNameException&) {
      read_refused = true;
    } catch (...) {
      // Any other outcome means the read took the name.
    }
    bool poller_refused = false;
    try {
      // Construction looks up no card, so a well-formed name for a slot without one, such as
      // "2147483647.1", must be accepted. Only the name failure is caught; any other exception
      // fails the test.
      InputPoller poller({name});
    } catch (const InvalidNameException&) {
      poller_refused = true;
    }
    EXPECT_EQ(isValidInputName(name), !read_refused) << "name '" << name << "'";
    EXPECT_EQ(poller_refused, read_refused) << "name '" << name << "'";
  }
}

TEST_F(InputPollerTest, UnreachableServiceFailsTheConstructionAndLeavesNothingOpen) {
  const int fds = vqttest::OpenDescriptorCount();
  // The fixture's service is still running; the override merely leads the client to a path where
  // nothing listens.
  vqttest::SocketPathOverride absent("/nonexistent-vqtcli-test/cli.socket");
  EXPECT_THROW(InputPoller({"1.1"}), InitialisationFailureException);
  EXPECT_EQ(vqttest::OpenDescriptorCount(), fds);
}

TEST_F(InputPollerTest, ASwappedCardIsLookedUpAndReadAgainInTheSameRead) {
  const auto poller = Poller({"1.2"});
  EXPECT_EQ(poller->tryToReadInputState(0), "high");
  service().WithDevice([](vqtsim::DeviceModel& device) {
    device.SetCard(1, "K7ETH");
    device.SetInput(1, 2, "low");
  });
  // This one call sends three lines: the status line for the old card, a new lookup, and the
  // status line for "ethernet1". The caller sees only the final "low".
  EXPECT_EQ(poller->tryToReadInputState(0), "low");
  // The new card is now remembered, so a single status line is enough.
  EXPECT_EQ(poller->tryToReadInputState(0), "low");
  EXPECT_EQ(service().Commands(),
            (Lines{BoardTypeLine(1), "status.sio1.input_2",
                   "status.sio1.input_2",  // refused now: the card is of another kind
                   BoardTypeLine(1), "status.ethernet1.input_2", "status.ethernet1.input_2"}));
}

TEST_F(InputPollerTest, AnswerThatIsNoLevelIsThrownAndTheCardLookedUpAgain) {
  // Scripts a reply for an input the device model does not set, so the card is known but the
  // answer is neither "high" nor "low".
  service().SetReply("status.sio1.input_7", "maybe");
  const auto poller = Poller({"1.1", "1.7"});
  // A read that looked the card up itself throws the answer at once.
  try {
    poller->tryToReadInputState(1);
    ADD_FAILURE() << "an answer that is no level passed";
  } catch (const InvalidInputStateException& e) {
    EXPECT_EQ(e.message, "maybe");
  }
  // The card is looked up again for the slot's next read;
  EXPECT_EQ(poller->tryToReadInputState(0), "low");
  // a read on a card known from before looks it up again and reads once more, then throws.
  EXPECT_THROW(poller->tryToReadInputState(1), InvalidInputStateException);
  // The second bad answer made the poller forget the card once more, so this read begins with a
  // lookup again, although input 1 itself never failed.
  EXPECT_EQ(poller->tryToReadInputState(0), "low");
  EXPECT_EQ(service().Commands(),
            (Lines{BoardTypeLine(1), "status.sio1.input_7",                         // thrown
                   BoardTypeLine(1), "status.sio1.input_1",                         // "low"
                   "status.sio1.input_7", BoardTypeLine(1), "status.sio1.input_7",  // thrown
                   BoardTypeLine(1), "status.sio1.input_1"}));
}

TEST_F(InputPollerTest, UnknownCardFailsAsTheReadersDoesWithoutPrinting) {
  const auto poller = Poller({"1.1", "4.1"});
  EXPECT_EQ(poller->tryToReadInputState(0), "low");
  // Two rounds, because a failed lookup must not be remembered: the second read has to ask the
  // service again and fail in the same way.
  for (int read = 0; read < 2; ++read) {
    ::testing::internal::CaptureStdout();
    try {
      poller->tryToReadInputState(1);
      ADD_FAILURE() << "a read on an unknown card passed";
    } catch (const CommandFailureException& e) {
      EXPECT_EQ(e.message, "Could not read board name from CLI");
      EXPECT_EQ(e.command, "");
      // Of its kind, with the type the device reported, as the reader's failure.
      EXPECT_EQ(CliFailure::kindOf(), CliFailure::Kind::kUnknownCard);
      EXPECT_EQ(CliFailure::boardTypeOf(), "K7XYZ");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  }
  EXPECT_EQ(poller->tryToReadInputState(0), "low");
  // Looked up at every read; its status line never sent; slot 1's card kept.
  EXPECT_EQ(service().Commands(), (Lines{BoardTypeLine(1), "status.sio1.input_1", BoardTypeLine(4),
                                         BoardTypeLine(4), "status.sio1.input_1"}));
}

TEST_F(InputPollerTest, APollEndsAtItsFirstFailure) {
  const auto poller = Poller({"1.1", "4.1", "2.1"});
  // The "low" already read for "1.1" is not handed out, as the exception replaces the whole
  // result; the missing slot 2 lines below show that "2.1" was not tried.
  EXPECT_THROW(poller->tryToReadInputStates(), CommandFailureException);
  EXPECT_EQ(service().Commands(), (Lines{BoardTypeLine(1), "status.sio1.input_1", BoardTypeLine(4)}));
}

TEST_F(InputPollerTest, IndexOutsideTheListSendsNothing) {
  const auto poller = Poller({"1.1"});
  // Index 1 is one past the only name, so this is the nearest index that must be refused.
  EXPECT_THROW(poller->tryToReadInputState(1), std::out_of_range);
  EXPECT_THROW(poller->tryToReadInputState(-1), std::out_of_range);
  const auto none = Poller({});
  // An empty list is accepted at construction, and polling it gives an empty result rather than a
  // failure.
  EXPECT_EQ(none->tryToReadInputStates(), Lines{});
  EXPECT_TRUE(service().Events().empty());
}

TEST_F(InputPollerTest, BrokenExchangeIsTheSendersFailureAndEveryCardIsLookedUpAgain) {
  const auto poller = Poller({"1.1", "2.1"});
  EXPECT_EQ(poller->tryToReadInputStates(), (Lines{"low", "high"}));
  const int first = NewestConnection();
  // Slot 1's lines still work, so the poll fails at its second name, after a successful read of
  // the first.
  BreakExchangesOf("status.ethernet2.input_1");
  try {
    poller->tryToReadInputStates();
    ADD_FAILURE() << "a broken exchange passed";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.message, "Error queriing command [status.ethernet2.input_1]");
    EXPECT_EQ(e.command, "");
  }
  // Default faults end the break; otherwise slot 2's status line would fail on the new connection
  // too.
  service().SetFaults(vqtsim::Faults());
  EXPECT_EQ(poller->tryToReadInputStates(), (Lines{"low", "high"}));
  const int second = NewestConnection();
  // An assertion that stops the test, since the list below means something only for a new
  // connection.
  ASSERT_NE(second, first) << "the next read connects anew";
  // Slot 1 is looked up again although its own exchange never failed: remembered cards do not
  // outlast the connection they were read on. The empty line is the new connection's first.
  EXPECT_EQ(service().Lines(second),
            (Lines{"", BoardTypeLine(1), "status.sio1.input_1", BoardTypeLine(2),
                   "status.ethernet2.input_1"}));
}

TEST_F(InputPollerTest, ReplyWithoutThePromptMeansANewConnectionAndANewLookup) {
  const auto poller = Poller({"1.2"});
  EXPECT_EQ(poller->tryToReadInputState(0), "high");
  const int first = NewestConnection();
  // Turned on only after a good read, so the card is already remembered and the fault strikes the
  // status line, not the lookup.
  vqtsim::Faults no_prompt;
  no_prompt.no_prompt = true;
  service().SetFaults(no_prompt);
  // A reply that ended on silence is no answer: the read fails as for a missing one, naming its
  // line, and the connection is closed behind it.
  try {
    poller->tryToReadInputState(0);
    ADD_FAILURE() << "a reply without the prompt was taken as the level";
  } catch (const CommandFailureException& e) {
    // Unlike the broken exchange in the test before, where the command field is empty, this
    // failure carries the line that went unanswered.
    EXPECT_EQ(e.command, "status.sio1.input_2");
  }
  service().SetFaults(vqtsim::Faults());
  EXPECT_EQ(poller->tryToReadInputState(0), "high");
  const int second = NewestConnection();
  ASSERT_NE(second, first);
  // The second status line is the one that failed, and it is not repeated on this connection. The
  // opening empty line is absent because Poller() cleared the record after it was sent.
  EXPECT_EQ(service().Lines(first), (Lines{BoardTypeLine(1), "status.sio1.input_2",
                                           "status.sio1.input_2"}));
  EXPECT_EQ(service().Lines(second), (Lines{"", BoardTypeLine(1), "status.sio1.input_2"}));
}

TEST_F(InputPollerTest, ClosesItsConnection) {
  const int fds = vqttest::OpenDescriptorCount();
  {
    // The inner block ends the poller's life before the final counts, which therefore test its
    // destructor.
    InputPoller poller({"1.1"});
    EXPECT_EQ(poller.tryToReadInputState(0), "low");
    // After the read the connection is still held open, in contrast to the card lookup, which
    // closes its own each time.
    EXPECT_EQ(service().OpenConnectionCount(), 1);
  }
  EXPECT_TRUE(service().WaitForOpenConnections(0));
  EXPECT_EQ(vqttest::OpenDescriptorCount(), fds);
}

// The card lookup that the poller's lookups judge their answers by, on a connection of its own.
class CardLookupTest : public InputPollerTest {};

TEST_F(CardLookupTest, TellsTypeAndNameOnAShortConnectionWithoutPrinting) {
  const struct {
    int slot;
    const char* type;
    const char* name;
  } cases[] = {{1, "K7SER", "sio"}, {2, "K7ETH", "ethernet"}, {3, "K7LTE", "lte"},
               {4, "K7XYZ", ""},    {5, "", ""}};
  // The fixture puts no card in slot 5, so its empty answer is scripted; an empty type then counts
  // as unknown, not as a failure.
  service().SetReply(BoardTypeLine(5), "");
  for (const auto& c : cases) {
    service().ClearEvents();
    const int fds = vqttest::OpenDescriptorCount();
    ::testing::internal::CaptureStdout();
    // The slot 4 round gives "K7XYZ" with an empty name and no output, whereas
    // CardInfoProvider::get_board_name prints a line for such a card.
    const CardInfo card = tryToLookUpCard(c.slot);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.slot;
    EXPECT_EQ(card.boardType, c.type);
    EXPECT_EQ(card.boardName, c.name);
    EXPECT_EQ(service().Lines(NewestConnection()), (Lines{"", BoardTypeLine(c.slot)}));
    EXPECT_EQ(service().Commands(), Lines{BoardTypeLine(c.slot)});
    EXPECT_TRUE(service().WaitForOpenConnections(0)) << "the lookup's connection stayed open";
    EXPECT_EQ(vqttest::OpenDescriptorCount(), fds);
  }
}

TEST_F(CardLookupTest, FailsAsCardInfoProviderDoes) {
  const int fds = vqttest::OpenDescriptorCount();
  {
    // Confined to this block, because the broken lookup that follows needs the fixture's real
    // socket path again.
    vqttest::SocketPathOverride absent("/nonexistent-vqtcli-test/cli.socket");
    EXPECT_THROW(tryToLookUpCard(1), InitialisationFailureException);
  }
  BreakExchangesOf(BoardTypeLine(1));
  try {
    tryToLookUpCard(1);
    ADD_FAILURE() << "a broken lookup passed";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.message, "Error queriing command [" + BoardTypeLine(1) + "]");
  }
  // The connection must be closed on the failing path too, where the exception leaves the lookup
  // early.
  EXPECT_TRUE(service().WaitForOpenConnections(0));
  EXPECT_EQ(vqttest::OpenDescriptorCount(), fds);
}

}  // namespace
