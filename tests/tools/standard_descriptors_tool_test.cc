// The tool started with standard input, output or error closed, as some service managers and
// daemons start programs: what it prints (levels, sentences) must never reach the CLI service
// through a connection that took one of those descriptors. Against vqt-cli-sim in a process of its own; the simulator's transcript must hold
// the command lines the command sends, and nothing else.
#include <signal.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/service_process.h"
#include "tests/support/wait_for.h"

#ifndef VQT_CLI_SIM_PATH
#error "VQT_CLI_SIM_PATH must name vqt-cli-sim"
#endif

namespace {

using vqttest::ChildProcess;
using vqttest::ServiceProcess;

// A card the tool knows in slot 1, one it does not know in slot 3.
vqtsim::ServiceOptions Device() {
  vqtsim::ServiceOptions options;
  options.device.cards = {{1, "K7SER"}, {3, "K7XYZ"}};
  options.device.inputs = {{{1, 2}, "high"}};
  return options;
}

const char kSlot1Type[] = "status.device_info.slot[1].board_type";
const char kSlot3Type[] = "status.device_info.slot[3].board_type";
const char kInput12[] = "status.sio1.input_2";

// Which of the standard descriptors the tool starts without, as the shell's redirections.
struct Closed {
  const char* name;
  const char* redirections;
};
void PrintTo(const Closed& c, std::ostream* os) { *os << c.name; }

class ClosedStandardDescriptors : public ::testing::TestWithParam<Closed> {
 protected:
  // The tool with `args`, started by a shell that closes the descriptors and execs it, so that
  // the child is the tool itself.
  std::unique_ptr<ChildProcess> Tool(const std::vector<std::string>& args) {
    std::vector<std::string> line = {
        "-c", std::string("exec \"$0\" \"$@\" ") + GetParam().redirections, VQTCLI_TOOL_PATH,
        "--socket", sim_.path()};
    line.insert(line.end(), args.begin(), args.end());
    vqttest::ChildOptions options;
    options.env = {"-VQT_CLI_SOCKET"};
    options.input_at_end = true;
    return std::make_unique<ChildProcess>("/bin/sh", line, options);
  }

  // Every command line the service received (the empty lines that learn a prompt left out)
  // that is not in `expected`.
  std::vector<std::string> Unexpected(const std::set<std::string>& expected) const {
    std::vector<std::string> unexpected;
    for (const std::string& line : sim_.Commands()) {
      if (expected.count(line) == 0) unexpected.push_back(line);
    }
    return unexpected;
  }

  ServiceProcess sim_{Device(), VQT_CLI_SIM_PATH};
};

TEST_P(ClosedStandardDescriptors, InputSendsOnlyItsCommandLines) {
  auto known = Tool({"input", "1.2"});
  EXPECT_EQ(known->Finish().status, 0);
  // The unknown card is met while the lookup's connection is open: nothing the tool writes
  // then may reach the service.
  auto unknown = Tool({"input", "3.1"});
  EXPECT_EQ(unknown->Finish().status, 8);
  ASSERT_TRUE(sim_.WaitForOpenConnections(0));

  // The unknown card's type is asked once: the tool's sentence takes it from the failure.
  EXPECT_EQ(sim_.Commands(), (std::vector<std::string>{kSlot1Type, kInput12, kSlot3Type}));
}

TEST_P(ClosedStandardDescriptors, WatchSendsOnlyItsCommandLines) {
  // Its level lines while the commander's connection is open, then a sentence about the
  // unknown card that slot 1 comes to hold.
  auto watch = Tool({"watch", "--interval", "0.02", "1.2"});
  const auto count = [this](const std::string& line) {
    int n = 0;
    for (const std::string& l : sim_.Commands()) n += l == line ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(vqttest::WaitFor([&] { return count(kInput12) >= 3; }));
  const vqttest::ProgramResult change = vqttest::RunProgram(
      VQTCLI_TOOL_PATH, {"--socket", sim_.path(), "send", "sim.card 1=K7XYZ"});
  ASSERT_EQ(change.status, 0) << change.err;
  // Told once the watch looked the card up again; some polls later it has been written.
  ASSERT_TRUE(vqttest::WaitFor([&] { return count(kSlot1Type) >= 5; }));
  EXPECT_EQ(watch->StopWith(SIGTERM), 0);
  ASSERT_TRUE(sim_.WaitForOpenConnections(0));

  EXPECT_EQ(Unexpected({kSlot1Type, kInput12, "sim.card 1=K7XYZ"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ClosedStandardDescriptors,
    ::testing::Values(Closed{"Output", ">&-"}, Closed{"Error", "2>&-"},
                      Closed{"InputAndOutput", "<&- >&-"}, Closed{"All", "<&- >&- 2>&-"}),
    [](const ::testing::TestParamInfo<Closed>& c) { return std::string(c.param.name); });

}  // namespace
