// vqtcli watch end to end: the built tool against vqt-cli-sim in a process of its own, which is
// stopped or killed and started again meanwhile. Checked: the lines on standard output (each
// level once, then each change), the sentences on standard error, the exit status on SIGTERM
// and after --count, and from the simulator's transcript that the inputs are read the fast way.
#include <signal.h>

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/recorder/recording_reader.h"
#include "tests/support/child_process.h"
#include "tests/support/record_time.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/service_process.h"
#include "tests/support/wait_for.h"

#ifndef VQT_CLI_SIM_PATH
#error "VQT_CLI_SIM_PATH must name vqt-cli-sim"
#endif

namespace {

using ::testing::ElementsAre;
using vqttest::ChildProcess;
using vqttest::ServiceProcess;

// The finished lines of `text`, without their line feeds.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The levels printed, each line without the time that starts it, UTC to the millisecond
// ("1.2 high"); a line that does not start with a well-formed time and a space is kept whole,
// so that it fails the comparison.
std::vector<std::string> Levels(const std::string& out) {
  std::vector<std::string> levels;
  for (const std::string& text : Lines(out)) {
    const std::size_t rest = vqttest::kRecordTimeLength + 1;
    const bool timed =
        vqttest::IsRecordTimeAt(text, 0) && text.size() >= rest && text[rest - 1] == ' ';
    levels.push_back(timed ? text.substr(rest) : text);
  }
  return levels;
}

ChildProcess::Condition OutLines(std::size_t count) {
  return [count](const std::string& out, const std::string&) { return Lines(out).size() >= count; };
}

ChildProcess::Condition ErrHas(const std::string& text) {
  return [text](const std::string&, const std::string& err) {
    return err.find(text) != std::string::npos;
  };
}

// What the simulator saw since it last started: the lines of each connection, in order.
std::map<int, std::vector<std::string>> LinesByConnection(const ServiceProcess& sim) {
  std::map<int, std::vector<std::string>> lines;
  for (const vqttest::Event& event : sim.Events()) {
    if (event.kind == vqttest::Event::Kind::kConnect) lines[event.connection];
    if (event.kind == vqttest::Event::Kind::kLine && !event.line.empty()) {
      lines[event.connection].push_back(event.line);
    }
  }
  return lines;
}

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

// The line that looks up the card in `slot`.
std::string LookupLine(int slot) {
  return "status.device_info.slot[" + std::to_string(slot) + "].board_type";
}

// The card lookups of `slot` over all connections.
int Lookups(const std::map<int, std::vector<std::string>>& connections, int slot) {
  int lookups = 0;
  for (const auto& connection : connections) {
    for (const std::string& line : connection.second) lookups += line == LookupLine(slot) ? 1 : 0;
  }
  return lookups;
}

// The connection that carried `line`; -1 when none did, -2 when several did.
int ConnectionOf(const std::map<int, std::vector<std::string>>& connections,
                 const std::string& line) {
  int found = -1;
  for (const auto& connection : connections) {
    if (Holds(connection.second, line)) found = found == -1 ? connection.first : -2;
  }
  return found;
}

// Two cards, an input on each; `level_1_2` the level of input 1.2.
vqtsim::ServiceOptions Device(const std::string& level_1_2 = "high") {
  vqtsim::ServiceOptions options;
  options.device.cards = {{1, "K7SER"}, {2, "K7ETH"}};
  options.device.inputs = {{{1, 2}, level_1_2}, {{2, 1}, "low"}};
  return options;
}

class WatchTest : public ::testing::Test {
 protected:
  // The tool's watch, running while the test acts, its standard input at its end.
  std::unique_ptr<ChildProcess> Watch(const std::vector<std::string>& args) {
    std::vector<std::string> line = {"--socket", sim_.path()};
    line.insert(line.end(), args.begin(), args.end());
    vqttest::ChildOptions options;
    options.env = {"-VQT_CLI_SOCKET"};
    options.input_at_end = true;
    return std::make_unique<ChildProcess>(VQTCLI_TOOL_PATH, line, options);
  }

  // One line to the simulated device over a connection of the tool's own.
  void Send(const std::string& line) {
    const vqttest::ProgramResult r =
        vqttest::RunProgram(VQTCLI_TOOL_PATH, {"--socket", sim_.path(), "send", line});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  std::string ServiceAt() const { return "the CLI service at " + sim_.path(); }

  ServiceProcess sim_{Device(), VQT_CLI_SIM_PATH};
};

TEST_F(WatchTest, PrintsEachLevelOnceThenEachChangeUntilSigterm) {
  auto watch = Watch({"watch", "--interval", "0.05", "1.2", "2.1"});
  ASSERT_TRUE(watch->ReadUntil(OutLines(2))) << watch->err();
  EXPECT_THAT(Levels(watch->out()), ElementsAre("1.2 high", "2.1 low"));

  Send("sim.input 1.2=low");
  ASSERT_TRUE(watch->ReadUntil(OutLines(3))) << watch->err();
  Send("sim.input 2.1=high");
  ASSERT_TRUE(watch->ReadUntil(OutLines(4))) << watch->err();
  // A level set again to what it was is no change.
  Send("sim.input 2.1=high");
  Send("sim.input 1.2=high");
  ASSERT_TRUE(watch->ReadUntil(OutLines(5))) << watch->err();

  EXPECT_EQ(watch->StopWith(SIGTERM), 0);
  EXPECT_THAT(Levels(watch->out()),
              ElementsAre("1.2 high", "2.1 low", "1.2 low", "2.1 high", "1.2 high"));
  EXPECT_EQ(watch->err(), "");

  // The fast way: each card looked up once, and every line on the one kept connection.
  const auto connections = LinesByConnection(sim_);
  EXPECT_EQ(Lookups(connections, 1), 1);
  EXPECT_EQ(Lookups(connections, 2), 1);
  const int kept = ConnectionOf(connections, "status.sio1.input_2");
  EXPECT_GE(kept, 0) << "status.sio1.input_2 went over one connection";
  EXPECT_EQ(ConnectionOf(connections, "status.ethernet2.input_1"), kept);
  EXPECT_EQ(ConnectionOf(connections, LookupLine(1)), kept);
  EXPECT_EQ(ConnectionOf(connections, LookupLine(2)), kept);
  EXPECT_EQ(connections.size(), 1u + 4u) << "the kept connection, and the four sends";
}

TEST_F(WatchTest, JsonPrintsOneObjectPerLineInTheDocumentedKeyOrder) {
  auto watch = Watch({"--json", "watch", "--interval", "0.05", "1.2"});
  ASSERT_TRUE(watch->ReadUntil(OutLines(1))) << watch->err();
  Send("sim.input 1.2=low");
  ASSERT_TRUE(watch->ReadUntil(OutLines(2))) << watch->err();
  EXPECT_EQ(watch->StopWith(SIGINT), 0);
  const std::vector<std::string> lines = Lines(watch->out());
  ASSERT_EQ(lines.size(), 2u) << watch->out();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string state = i == 0 ? "high" : "low";
    EXPECT_EQ(vqttest::WithoutRecordTime(lines[i], "time"),
              R"({"time":T,"input":"1.2","state":")" + state + R"("})")
        << lines[i];
  }
  EXPECT_EQ(watch->err(), "");
}

TEST_F(WatchTest, CountEndsItAfterThatManyChanges) {
  auto watch = Watch({"watch", "--count", "2", "--interval", "0.05", "1.2", "2.1"});
  ASSERT_TRUE(watch->ReadUntil(OutLines(2))) << watch->err();
  Send("sim.input 2.1=high");
  ASSERT_TRUE(watch->ReadUntil(OutLines(3))) << watch->err();
  Send("sim.input 1.2=low");
  EXPECT_EQ(watch->Finish().status, 0) << "ended by itself";
  EXPECT_THAT(Levels(watch->out()), ElementsAre("1.2 high", "2.1 low", "2.1 high", "1.2 low"));
  EXPECT_EQ(watch->err(), "");
}

// A card of another kind: the old status line is refused and the slot looked up again. A card
// the library does not know is told once while it is there, and costs one query of its type
// per poll on the kept connection, never a connection of its own.
TEST_F(WatchTest, FollowsASwappedCardAndTellsAnUnknownOneOnce) {
  auto watch = Watch({"watch", "--interval", "0.05", "1.2"});
  ASSERT_TRUE(watch->ReadUntil(OutLines(1))) << watch->err();
  Send("sim.card 1=K7ETH");
  Send("sim.input 1.2=low");
  ASSERT_TRUE(watch->ReadUntil(OutLines(2))) << watch->err();
  EXPECT_GE(ConnectionOf(LinesByConnection(sim_), "status.ethernet1.input_2"), 0);

  Send("sim.card 1=K7XYZ");
  const std::string unknown =
      "vqtcli: slot 1 holds no card of a known board type (the device reports \"K7XYZ\")\n";
  ASSERT_TRUE(watch->ReadUntil(ErrHas(unknown))) << watch->err();
  // Some polls later, still one sentence, and every lookup on the kept connection.
  const auto type_queries = [this] {
    const auto connections = LinesByConnection(sim_);
    const int kept = ConnectionOf(connections, "status.sio1.input_2");
    return kept >= 0 && ConnectionOf(connections, LookupLine(1)) == kept ? Lookups(connections, 1)
                                                                         : 0;
  };
  const int seen = type_queries();
  vqttest::WaitFor([&] { return type_queries() >= seen + 5; });
  ASSERT_GE(type_queries(), seen + 5) << "the watch went on polling, on its kept connection";

  Send("sim.input 1.2=high");
  Send("sim.card 1=K7SER");
  ASSERT_TRUE(watch->ReadUntil(OutLines(3))) << watch->err();
  EXPECT_EQ(watch->StopWith(SIGTERM), 0);
  EXPECT_THAT(Levels(watch->out()), ElementsAre("1.2 high", "1.2 low", "1.2 high"));
  EXPECT_EQ(watch->err(), unknown);
  const auto connections = LinesByConnection(sim_);
  EXPECT_GE(ConnectionOf(connections, LookupLine(1)), 0) << "every lookup on the kept connection";
  EXPECT_EQ(connections.size(), 1u + 5u) << "the kept connection, and the five sends";
}

// The service goes away under the watch and comes back on the same socket with a level changed
// meanwhile: the watch says so both times, looks the cards up again and prints the change.
struct Departure {
  const char* name;
  int signal;
};
void PrintTo(const Departure& d, std::ostream* os) { *os << d.name; }

class WatchRestartTest : public WatchTest, public ::testing::WithParamInterface<Departure> {};

TEST_P(WatchRestartTest, SaysTheServiceWentAwayAndCameBackAndPrintsWhatChanged) {
  auto watch = Watch({"watch", "--interval", "0.05", "1.2", "2.1"});
  ASSERT_TRUE(watch->ReadUntil(OutLines(2))) << watch->err();

  sim_.Kill(GetParam().signal);
  const std::string away = "vqtcli: " + ServiceAt() + " went away; reconnecting once it answers\n";
  ASSERT_TRUE(watch->ReadUntil(ErrHas(away))) << watch->err();
  // Polls go on failing meanwhile, told once.
  sim_.Start(Device("low"));
  const std::string back = "vqtcli: " + ServiceAt() + " answers again\n";
  ASSERT_TRUE(watch->ReadUntil(ErrHas(back))) << watch->err();
  ASSERT_TRUE(watch->ReadUntil(OutLines(3))) << watch->err();

  EXPECT_EQ(watch->StopWith(SIGTERM), 0);
  EXPECT_THAT(Levels(watch->out()), ElementsAre("1.2 high", "2.1 low", "1.2 low"));
  EXPECT_EQ(watch->err(), away + back);
  // The restarted service (a transcript of its own) saw each card looked up once more, and
  // every line on the kept connection, reconnected.
  const auto connections = LinesByConnection(sim_);
  EXPECT_EQ(Lookups(connections, 1), 1);
  EXPECT_EQ(Lookups(connections, 2), 1);
  const int kept = ConnectionOf(connections, "status.sio1.input_2");
  EXPECT_GE(kept, 0);
  EXPECT_EQ(ConnectionOf(connections, "status.ethernet2.input_1"), kept);
  EXPECT_EQ(ConnectionOf(connections, LookupLine(1)), kept);
  EXPECT_EQ(connections.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Departures, WatchRestartTest,
                         ::testing::Values(Departure{"Stopped", SIGTERM},
                                           Departure{"Killed", SIGKILL}),
                         [](const ::testing::TestParamInfo<Departure>& d) {
                           return std::string(d.param.name);
                         });

// The reader of the watch's standard output goes away, as `watch | head -1` makes it: with an
// interval far longer than the test's bound and an input that never changes, only the wait
// itself can notice. The tool ends with its status for that, says nothing, and is not ended by
// SIGPIPE; also when the reader is gone before the first line is written.
struct Reader {
  const char* name;
  const char* command;  // what reads the watch's standard output in the shell's pipeline
  std::size_t lines;    // how many lines the reader passed on
};
void PrintTo(const Reader& r, std::ostream* os) { *os << r.name; }

class WatchReaderTest : public WatchTest, public ::testing::WithParamInterface<Reader> {};

TEST_P(WatchReaderTest, ReaderGoingAwayEndsItWithStatus9WhileNothingChanges) {
  const std::vector<std::string> line = {
      "-c", std::string("set -o pipefail; \"$0\" \"$@\" | ") + GetParam().command,
      VQTCLI_TOOL_PATH, "--socket", sim_.path(), "watch", "--interval", "3600", "1.2"};
  vqttest::ChildOptions options;
  options.env = {"-VQT_CLI_SOCKET"};
  options.input_at_end = true;
  ChildProcess pipeline("/bin/bash", line, options);
  ASSERT_TRUE(vqttest::WaitFor([&] { return !pipeline.Running(); }))
      << "watch went on after its reader left";
  const vqttest::ProgramResult r = pipeline.Finish();
  EXPECT_EQ(r.status, 9) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Levels(r.out), std::vector<std::string>(GetParam().lines, "1.2 high"));
}

INSTANTIATE_TEST_SUITE_P(Readers, WatchReaderTest,
                         ::testing::Values(Reader{"HeadOfOneLine", "head -n 1", 1},
                                           Reader{"GoneAtOnce", "exec 0<&-", 0}),
                         [](const ::testing::TestParamInfo<Reader>& r) {
                           return std::string(r.param.name);
                         });

// A poll of 400 inputs, 397 on empty slots, from a service that answers each command line 50 ms
// late: each empty slot costs a lookup, and the whole poll some 20 s. A stop in the middle of it
// ends the watch there, with status 0, not at the poll's end with the status of its unknown
// cards. Also with --record, where the stop is taken between reads and the recording keeps
// every close.
struct MidPollStop {
  const char* name;
  int signal;
  bool record;
};
void PrintTo(const MidPollStop& s, std::ostream* os) { *os << s.name; }

class WatchMidPollStopTest : public ::testing::TestWithParam<MidPollStop> {
 protected:
  static vqtsim::ServiceOptions ThreeInputs() {
    vqtsim::ServiceOptions options;
    options.device.cards = {{1, "K7SER"}, {2, "K7ETH"}};
    options.device.inputs = {{{1, 1}, "high"}, {{1, 2}, "low"}, {{2, 1}, "high"}};
    // Within the library's quiet period of 100 ms, which a later answer would outlast.
    options.faults.late_ms = 50;
    return options;
  }
  ServiceProcess sim_{ThreeInputs(), VQT_CLI_SIM_PATH};
  vqttest::ScratchDir folder_;
};

TEST_P(WatchMidPollStopTest, StopEndsItWhereItIsWithStatus0) {
  constexpr int kLastSlot = 399;
  std::vector<std::string> line = {"--socket", sim_.path()};
  const std::string recording = folder_.File("watch.jsonl");
  if (GetParam().record) line.insert(line.end(), {"--record", recording});
  line.insert(line.end(), {"watch", "1.1", "1.2", "2.1"});
  for (int slot = 3; slot <= kLastSlot; ++slot) line.push_back(std::to_string(slot) + ".1");
  ASSERT_EQ(line.size() - (GetParam().record ? 5 : 3), 400u) << "inputs";
  vqttest::ChildOptions options;
  options.env = {"-VQT_CLI_SOCKET"};
  options.input_at_end = true;
  ChildProcess watch(VQTCLI_TOOL_PATH, line, options);

  ASSERT_TRUE(vqttest::WaitFor([&] { return Lookups(LinesByConnection(sim_), 6) == 1; }))
      << watch.err();
  EXPECT_EQ(watch.StopWith(GetParam().signal), 0) << watch.err();
  EXPECT_EQ(watch.out(), "") << "no level before the first poll is whole";
  ASSERT_TRUE(sim_.WaitForOpenConnections(0));
  EXPECT_EQ(Lookups(LinesByConnection(sim_), kLastSlot), 0) << "the poll went on";

  if (!GetParam().record) return;
  const auto connections = vqtsim::LoadRecording(recording);
  ASSERT_FALSE(connections.empty());
  for (const auto& connection : connections) {
    EXPECT_EQ(connection.events.back().kind, vqtsim::RecordedEvent::Kind::kClose)
        << "connection " << connection.number;
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, WatchMidPollStopTest,
                         ::testing::Values(MidPollStop{"Sigterm", SIGTERM, false},
                                           MidPollStop{"Sigint", SIGINT, false},
                                           MidPollStop{"SigtermRecording", SIGTERM, true},
                                           MidPollStop{"SigintRecording", SIGINT, true}),
                         [](const ::testing::TestParamInfo<MidPollStop>& s) {
                           return std::string(s.param.name);
                         });

// The bash completion offers the command and its options.
TEST(WatchCompletionTest, KnowsWatchAndItsOptions) {
  const auto complete = [](const std::vector<std::string>& words) {
    std::vector<std::string> args = {
        "-c",
        R"(source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vqtcli; )"
        R"(echo "${COMPREPLY[*]}")",
        "_", VQTCLI_COMPLETION_PATH};
    args.insert(args.end(), words.begin(), words.end());
    const vqttest::ProgramResult r = vqttest::RunProgram("/bin/bash", args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  EXPECT_EQ(complete({"vqtcli", "wa"}), "watch\n");
  EXPECT_EQ(complete({"vqtcli", "--json", "watch", "--"}),
            "--interval --count --socket --json --help\n");
  EXPECT_EQ(complete({"vqtcli", "watch", "--interval", ""}), "\n") << "a number: no words";
  EXPECT_THAT(complete({"vqtcli", ""}), ::testing::HasSubstr(" watch "));
}

}  // namespace
