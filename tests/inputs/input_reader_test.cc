// The input reader against the stand-in service: the name check, the lookup on its own
// short-lived connection, then the status query on the reader's connection.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/cli_failure.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/inputs.h>

#include "sim/device/device_model.h"
#include "tests/support/service_fixture.h"
#include "tests/support/open_fds.h"
#include "tests/support/read_outcome.h"
#include "tests/support/small_stack.h"

namespace {

using Lines = std::vector<std::string>;
using Kind = vqttest::Event::Kind;

class InputReaderTest : public vqttest::ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    service().SetReply("status.device_info.slot[1].board_type", "K7SER");
    service().SetReply("status.device_info.slot[2].board_type", "K7LTE");
    service().SetReply("status.device_info.slot[3].board_type", "K7ETH");
    service().SetReply("status.device_info.slot[4].board_type", "K7XYZ");
  }
};

TEST_F(InputReaderTest, ReadLooksUpTheCardOnAFreshConnectionThenQueriesItsOwn) {
  service().SetReply("status.sio1.input_2", "high");
  VQTCliInputReader reader("1.2");
  const int own = NewestConnection();
  service().ClearEvents();

  EXPECT_EQ(reader.tryToReadInputState(), "high");
  const int lookup = NewestConnection();
  ASSERT_NE(lookup, own);
  EXPECT_EQ(service().Lines(lookup), (Lines{"", "status.device_info.slot[1].board_type"}));
  EXPECT_EQ(service().Lines(own), Lines{"status.sio1.input_2"});
  EXPECT_EQ(service().Commands(),
            (Lines{"status.device_info.slot[1].board_type", "status.sio1.input_2"}));
  // The lookup's connection opened after the read began and is closed again.
  EXPECT_EQ(service().Events().front().kind, Kind::kConnect);
  EXPECT_TRUE(service().WaitForOpenConnections(1));
}

TEST_F(InputReaderTest, ReadsTheDevicesInputLevels) {
  service().WithDevice([](vqtsim::DeviceModel& device) {
    device.SetCard(7, "K7ETH");
    device.SetInput(7, 1, "high");
    device.SetInput(7, 2, "low");
  });
  VQTCliInputReader reader("7.1");
  EXPECT_EQ(reader.tryToReadInputState(), "high");
  reader.setInputName("7.2");
  EXPECT_EQ(reader.tryToReadInputState(), "low");
  service().WithDevice([](vqtsim::DeviceModel& device) { device.SetInput(7, 2, "high"); });
  EXPECT_EQ(reader.tryToReadInputState(), "high") << "nothing is cached between reads";
}

TEST_F(InputReaderTest, LookupUsesTheNumberAndThePathKeepsTheTextAsWritten) {
  service().SetReply("status.lte002.input_07", "low");
  service().SetReply("status.ethernet3.input_10", "high");
  VQTCliInputReader reader;
  reader.setInputName("002.07");
  EXPECT_EQ(reader.tryToReadInputState(), "low");
  reader.setInputName("3.10");
  EXPECT_EQ(reader.tryToReadInputState(), "high");
  EXPECT_EQ(service().Commands(),
            (Lines{"status.device_info.slot[2].board_type", "status.lte002.input_07",
                   "status.device_info.slot[3].board_type", "status.ethernet3.input_10"}));
}

TEST_F(InputReaderTest, RejectedNamesCauseNoTraffic) {
  VQTCliInputReader reader;
  const int connections = service().ConnectionCount();
  service().ClearEvents();
  for (const char* name :
       {"", "1", "1.", ".2", "1.2.3", "1..2", " 1.2", "1.2 ", "a.b", "1\n2", "1.2\n",
        // These satisfy the pattern but hold no full stop; only the split rejects them.
        "1x2", "1;2", "123",
        // These split well, but their slot does not fit an int.
        "2147483648.1", "99999999999999999999.1"}) {
    reader.setInputName(name);
    EXPECT_THROW(reader.tryToReadInputState(), InvalidNameException) << "name '" << name << "'";
    // The quiet read judges the name before it connects.
    EXPECT_THROW(tryToReadInput(name), InvalidNameException) << "name '" << name << "'";
  }
  EXPECT_EQ(service().ConnectionCount(), connections);
  EXPECT_TRUE(service().Events().empty());
}

TEST_F(InputReaderTest, BothLayersCheckTheSamePattern) {
  VQTCliInputReader reader;
  for (const char* name : {"1x2", "123", "1.2"}) {
    reader.setInputName(name);
    EXPECT_NO_THROW(reader.checkInputName()) << name;
    EXPECT_NO_THROW(reader.VQTInputReader::checkInputName()) << name;
  }
  for (const char* name : {"", "1.", "a.b"}) {
    reader.setInputName(name);
    EXPECT_THROW(reader.checkInputName(), InvalidNameException) << name;
    EXPECT_THROW(reader.VQTInputReader::checkInputName(), InvalidNameException) << name;
  }
}

using vqttest::ReadOutcome;

TEST_F(InputReaderTest, LongInputNumberReachesTheServiceWholeOnASmallStack) {
  // Slot and input split well, so the status path of a megabyte goes out as one line; the
  // service refuses it as it would a short unknown input, and the reply is no level. (Should
  // the refusal of a megabyte come later than the quiet period allows, as under an emulator,
  // the reply read is shorter, and still no level.)
  const std::string input(1000000, '7');
  std::string outcome;
  {
    VQTCliInputReader reader("1." + input);
    service().ClearEvents();
    auto read = [&] { outcome = ReadOutcome(reader); };
    vqttest::RunOnStackOf(vqttest::kSmallStackBytes, read);
  }
  EXPECT_EQ(outcome, "InvalidInputStateException");
  // Every line is recorded once the service has seen the connections close.
  ASSERT_TRUE(service().WaitForOpenConnections(0));
  const Lines commands = service().Commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0], "status.device_info.slot[1].board_type");
  EXPECT_TRUE(commands[1] == "status.sio1.input_" + input) << commands[1].size() << " bytes";
}

TEST_F(InputReaderTest, ReplyThatIsNoLevelIsCarriedInTheException) {
  VQTCliInputReader reader;
  int input = 10;
  for (const char* reply : {"High", "high ", "high\n", "1", ""}) {
    const std::string path = "status.sio1.input_" + std::to_string(++input);
    service().SetReply(path, reply);
    reader.setInputName("1." + std::to_string(input));
    try {
      reader.tryToReadInputState();
      ADD_FAILURE() << "reply '" << reply << "' passed as a level";
    } catch (const InvalidInputStateException& e) {
      EXPECT_EQ(e.message, reply);
    }
  }
}

TEST_F(InputReaderTest, UnknownCardFailsBeforeTheStatusQuery) {
  VQTCliInputReader reader("4.1");
  service().ClearEvents();
  ::testing::internal::CaptureStdout();
  try {
    reader.tryToReadInputState();
    ADD_FAILURE() << "a read on an unknown card passed";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.message, "Could not read board name from CLI");
    EXPECT_EQ(e.command, "");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Unknown board type: K7XYZ\n");
  EXPECT_EQ(service().Commands(), Lines{"status.device_info.slot[4].board_type"});
}

// What the service saw, its connections numbered in the order they came; their closes left
// out, as the service may see a lookup's close after the next line on another connection.
Lines ConnectsAndLines(const vqttest::TestService& service) {
  Lines seen;
  std::map<int, int> places;  // the service's number of a connection: its place among these
  for (const auto& event : service.Events()) {
    const int place = places.emplace(event.connection, places.size() + 1).first->second;
    if (event.kind == Kind::kConnect) seen.push_back(std::to_string(place) + " connect");
    if (event.kind == Kind::kLine) seen.push_back(std::to_string(place) + " " + event.line);
  }
  return seen;
}

// tryToReadInput opens the connections and sends the lines of a reader built for the read,
// and fails alike, but prints nothing, also for an unknown card.
TEST_F(InputReaderTest, QuietReadSendsWhatTheReaderSendsAndPrintsNothing) {
  service().SetReply("status.sio1.input_2", "high");
  service().SetReply("status.sio1.input_3", "maybe");
  const struct {
    const char* name;
    const char* outcome;
    const char* reader_prints;
  } cases[] = {{"1.2", "level:high", ""},
               {"4.1", "CommandFailureException", "Unknown board type: K7XYZ\n"},
               {"1.3", "InvalidInputStateException", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    {
      VQTCliInputReader reader(c.name);
      EXPECT_EQ(vqttest::ReadOutcome(reader), c.outcome);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.reader_prints);
    ASSERT_TRUE(service().WaitForOpenConnections(0));
    const Lines by_reader = ConnectsAndLines(service());
    service().ClearEvents();

    const int fds_before = vqttest::OpenDescriptorCount();
    ::testing::internal::CaptureStdout();
    std::string outcome;
    try {
      outcome = "level:" + tryToReadInput(c.name);
    } catch (const InvalidInputStateException& e) {
      outcome = "InvalidInputStateException";
      EXPECT_EQ(CliFailure::replyOf(), "maybe");
      EXPECT_EQ(e.message, "maybe");
    } catch (const CommandFailureException& e) {
      outcome = "CommandFailureException";
      EXPECT_EQ(e.message, "Could not read board name from CLI");
      EXPECT_EQ(e.command, "");
      EXPECT_EQ(CliFailure::kindOf(), CliFailure::Kind::kUnknownCard);
      EXPECT_EQ(CliFailure::boardTypeOf(), "K7XYZ");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(outcome, c.outcome);
    ASSERT_TRUE(service().WaitForOpenConnections(0));
    EXPECT_EQ(vqttest::OpenDescriptorCount(), fds_before);
    EXPECT_EQ(ConnectsAndLines(service()), by_reader);
    service().ClearEvents();
  }
}

TEST_F(InputReaderTest, UnreachableLookupFailsWithInitialisationAndSendsNothing) {
  VQTCliInputReader reader("1.2");
  service().ClearEvents();
  {
    // The reader keeps its connection; only the lookup's new connection finds nothing.
    vqttest::SocketPathOverride absent("/nonexistent-vqtcli-test/cli.socket");
    EXPECT_THROW(reader.tryToReadInputState(), InitialisationFailureException);
    // The quiet read finds nothing for its own connection already, and leaves nothing open.
    const int fds_before = vqttest::OpenDescriptorCount();
    EXPECT_THROW(tryToReadInput("1.2"), InitialisationFailureException);
    EXPECT_EQ(vqttest::OpenDescriptorCount(), fds_before);
  }
  EXPECT_TRUE(service().Events().empty());
}

}  // namespace
