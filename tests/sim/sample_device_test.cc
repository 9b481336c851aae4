// The device vqt-cli-sim serves without device options, and what turns it off: --empty, or
// any device option, so that scripts that describe their device keep getting only that.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sim/device/sample_device.h"
#include "tests/sim/raw_client.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

using vqttest::RawClient;
using vqttest::StartListening;

class SampleDevice : public ::testing::Test {
 protected:

  // Takes the options by value, so that the socket arguments go in front of the test's own copy:
  // {"--empty"} becomes --socket, the path, --empty.
  std::vector<std::string> With(std::vector<std::string> options) const {
    options.insert(options.begin(), {"--socket", socket_});
    return options;
  }

  // Declared before socket_, whose initializer asks it for a path: members are initialized in the
  // order of their declaration.
  vqttest::ScratchDir folder_;
  std::string socket_ = folder_.File("cli.socket");
};

TEST_F(SampleDevice, ServedWithoutDeviceOptions) {
  // --reset-downtime and --outbox describe behaviour, not the device's contents.
  const auto sim =
      StartListening(VQT_CLI_SIM_PATH, With({"--reset-downtime", "10", "--outbox", "/dev/null"}));
  RawClient client(socket_);
  // Reads the greeting and its first prompt away, so that the answers below are those to the
  // commands sent.
  client.ReadUntil("\ncli> ");
  const vqtsim::DeviceConfig sample = vqtsim::SampleDevice();
  ASSERT_EQ(sample.cards.size(), 3u);
  // Ordered by slot without gaps, because the loop over the inputs finds the board of slot n at
  // index n - 1.
  const std::vector<std::pair<int, std::string>> boards = {{1, "sio"}, {2, "ethernet"}, {3, "lte"}};
  for (const auto& [slot, board] : boards) {
    EXPECT_EQ(client.Exchange("status.device_info.slot[" + std::to_string(slot) + "].board_type"),
              sample.cards.at(slot));
  }
  int high = 0, low = 0;
  for (const auto& [name, level] : sample.inputs) {
    // An input is asked for by board name, slot and number: {1, 2} becomes status.sio1.input_2. An
    // input in a slot beyond the three boards makes at() throw, which fails the test.
    const std::string board = boards.at(static_cast<std::size_t>(name.first - 1)).second;
    EXPECT_EQ(client.Exchange("status." + board + std::to_string(name.first) + ".input_" +
                              std::to_string(name.second)),
              level);
    (level == "high" ? high : low) += 1;
  }
  // Keeps the sample useful for both levels: a change that leaves fewer than three inputs at
  // either one fails here.
  EXPECT_GE(high, 3);
  EXPECT_GE(low, 3);
  EXPECT_EQ(client.Exchange("sim.output relay1"), "open");
  EXPECT_EQ(client.Exchange("sim.output relay2"), "close");
  EXPECT_EQ(client.Exchange("sim.outbox"), "");
  EXPECT_EQ(client.Exchange("status.device_info.slot[4].board_type"),
            "Error: slot 4 holds no card");
}

// Looks in the help text for each card, input and output of the sample, written as "slot 1 " and
// the type, "1.2=high" or "relay1=open", so a change to the sample has to be made in the help as
// well.
TEST_F(SampleDevice, HelpDescribesTheDeviceServed) {
  const std::string help = vqtsim::kSampleDeviceHelp;
  const vqtsim::DeviceConfig sample = vqtsim::SampleDevice();
  for (const auto& [slot, type] : sample.cards) {
    EXPECT_NE(help.find("slot " + std::to_string(slot) + " " + type), std::string::npos) << type;
  }
  for (const auto& [name, level] : sample.inputs) {
    const std::string text =
        std::to_string(name.first) + "." + std::to_string(name.second) + "=" + level;
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
  for (const auto& [name, state] : sample.outputs) {
    EXPECT_NE(help.find(name + "=" + state), std::string::npos) << name;
  }
}

struct StartsEmptyCase {
  const char* name;
  std::vector<std::string> options;
  std::string slot_five;  // what slot 5 then holds
};

// Found by googletest through the namespace of the type; without it a failing case would be shown
// as raw bytes instead of its name.
void PrintTo(const StartsEmptyCase& c, std::ostream* os) { *os << c.name; }

// Takes the parameter through WithParamInterface, since TestWithParam would bring in a second
// ::testing::Test beside the one SampleDevice has.
class StartsEmpty : public SampleDevice, public ::testing::WithParamInterface<StartsEmptyCase> {};

// Asks for the card in slot 1 and for relay1, both present in the sample, and expects errors: one
// device option replaces the whole sample instead of adding to it.
TEST_P(StartsEmpty, WithEmptyOrAnyDeviceOption) {
  const auto sim = StartListening(VQT_CLI_SIM_PATH, With(GetParam().options));
  RawClient client(socket_);
  client.ReadUntil("\ncli> ");
  EXPECT_EQ(client.Exchange("status.device_info.slot[1].board_type"),
            "Error: slot 1 holds no card");
  EXPECT_EQ(client.Exchange("status.sio1.input_2"),
            "Error: no such status value: status.sio1.input_2");
  EXPECT_EQ(client.Exchange("help.debug.output.output=relay1"), "Error: unknown output: relay1");
  // Only --card fills the slot: the input 5.1 leaves slot 5 without a card, and the answer is
  // empty.
  EXPECT_EQ(client.Exchange("sim.card 5"), GetParam().slot_five);
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Options, StartsEmpty,
                         ::testing::Values(StartsEmptyCase{"empty", {"--empty"}, ""},
                                           StartsEmptyCase{"card", {"--card", "5=K7SER"}, "K7SER"},
                                           StartsEmptyCase{"input", {"--input", "5.1=low"}, ""},
                                           StartsEmptyCase{
                                               "output", {"--output", "pump=open"}, ""}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
