// The vqtcli program end to end: the built binary against the stand-in service, checking what
// it prints, what it reports and how it exits, and what the device saw.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vqtcli/k7_cli.h>
#include <vqtcli/version.h>

#include "sim/base/json_line.h"
#include "sim/device/device_model.h"
#include "tests/support/child_process.h"
#include "tests/support/test_service.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using vqttest::ProgramResult;

// The documented exit statuses.
constexpr int kSuccess = 0;
constexpr int kUsage = 2;
// Covers more than a failed connect: the tests below also expect it when the connection breaks in
// the middle of an action, when a reply exceeds the read limit, and when the service is not back
// within the reboot wait.
constexpr int kUnreachable = 3;
constexpr int kRefused = 4;
// Covers any text the library's rules reject, not names alone: state words, raw lines with a line
// break, message fields and bodies. A bad slot number or a bad option value is kUsage instead.
constexpr int kBadName = 5;
constexpr int kNoRecipient = 6;
constexpr int kBadInputReply = 7;
// Shared by two situations that only the sentence tells apart: a slot whose card type is not
// known, such as slot 4 of the sample device, and a slot with no card, such as slot 9.
constexpr int kUnknownCard = 8;

// The device most fixtures start from, and the tests depend on its details. Slot 4 carries a type
// the tool does not know, slot 9 is left empty, and relay1 starts open while relay2 starts closed.
// Changing one of these values changes what the tables and the switching tests must expect.
vqtsim::ServiceOptions SampleDevice() {
  vqtsim::ServiceOptions options;
  options.device.cards = {{1, "K7SER"}, {2, "K7ETH"}, {3, "K7LTE"}, {4, "K7XYZ"}};
  options.device.inputs = {{{1, 2}, "high"}, {{2, 1}, "low"}, {{3, 1}, "high"}};
  options.device.outputs = {{"relay1", "open"}, {"relay2", "close"}};
  return options;
}

// Builds the label that names a case in test output. Each argument is quoted so that an empty one
// stays visible: {"output", "", "open"} becomes vqtcli 'output' '' 'open'. Quotes inside an
// argument are not escaped, so the text is for reading and not for pasting into a shell.
std::string Joined(const std::vector<std::string>& args) {
  std::string out = "vqtcli";
  for (const auto& a : args) out += " '" + a + "'";
  return out;
}

// A failure: nothing on standard output, one sentence on standard error.
void ExpectOneSentence(const ProgramResult& r) {
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("vqtcli: "));
  // Guards the next two checks: back() on an empty string is undefined, and size() - 1 would wrap
  // around. ASSERT returns from this helper only, so the calling test carries on with its own
  // checks.
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.back(), '\n');
  // The first line feed must also be the last byte, which rules out a second line. The previous
  // check alone would accept several lines as long as the last one is ended.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// Holds one live service per test. GoogleTest builds a new fixture object for each test, so
// outputs, outbox, reset count and recorded commands start fresh, and a test needs ClearEvents
// only between its own runs. Derived fixtures pass other options to the constructor to get a
// device that misbehaves.
class ToolTest : public ::testing::Test {
 protected:
  explicit ToolTest(vqtsim::ServiceOptions options = SampleDevice()) : service_(options) {}

  // Takes args by value because it puts the socket option in front of them. The option has to come
  // before the command, and tests that are about choosing the socket call RunProgram directly
  // instead, since the option added here would decide the matter for them.
  ProgramResult Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--socket", service_.path()});
    return vqttest::RunProgram(VQTCLI_TOOL_PATH, args, input, {"-VQT_CLI_SOCKET"});
  }

  // The result is filled inside the WithDevice callback and handed out as a vector of the caller's
  // own, so no reference to the device model outlives the callback. Output and Resets follow the
  // same pattern.
  std::vector<vqtsim::OutboxMessage> Outbox() {
    std::vector<vqtsim::OutboxMessage> outbox;
    service_.WithDevice([&](vqtsim::DeviceModel& d) { outbox = d.Outbox(); });
    return outbox;
  }
  std::string Output(const std::string& name) {
    std::string state;
    service_.WithDevice([&](vqtsim::DeviceModel& d) { state = d.OutputState(name); });
    return state;
  }
  int Resets() {
    int resets = 0;
    service_.WithDevice([&](vqtsim::DeviceModel& d) { resets = d.ResetCount(); });
    return resets;
  }

  vqttest::TestService service_;
};

// --- What the subcommands print -------------------------------------------------------------

struct PrintCase {
  // The expected output is the whole of standard output, line feed included. An empty string
  // therefore claims that the command prints nothing at all.
  std::vector<std::string> args;
  std::string out;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PrintCase. Without it a failing case would be shown as a dump of the object's bytes. The other
// case types have one for the same reason.
void PrintTo(const PrintCase& c, std::ostream* os) { *os << Joined(c.args); }

class PrintTest : public ToolTest, public ::testing::WithParamInterface<PrintCase> {};

// Standard error is streamed into the status check because it holds the tool's own reason when the
// status is not the expected one.
TEST_P(PrintTest, PrintsTheDevicesAnswer) {
  const ProgramResult r = Run(GetParam().args);
  EXPECT_EQ(r.status, kSuccess) << r.err;
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(r.err, "");
}

// The pair on sim.output relay2 shows the difference between the two raw commands: query prints
// the reply "close", while send passes the same line and prints nothing. The last case closes an
// output that is already closed, which still counts as success.
INSTANTIATE_TEST_SUITE_P(Subcommands, PrintTest,
                         ::testing::Values(PrintCase{{"input", "1.2"}, "high\n"},
                                           PrintCase{{"input", "2.1"}, "low\n"},
                                           PrintCase{{"input", "3.1"}, "high\n"},
                                           PrintCase{{"board", "1"}, "K7SER sio\n"},
                                           PrintCase{{"board", "2"}, "K7ETH ethernet\n"},
                                           PrintCase{{"board", "3"}, "K7LTE lte\n"},
                                           PrintCase{{"query", "sim.card 2"}, "K7ETH\n"},
                                           PrintCase{{"query", "sim.output relay2"}, "close\n"},
                                           PrintCase{{"send", "sim.output relay2"}, ""},
                                           PrintCase{{"output", "relay2", "close"}, ""}));

struct JsonCase {
  std::vector<std::string> args;
  std::string line;  // the keys in the order the tool writes them, without the line feed
};
void PrintTo(const JsonCase& c, std::ostream* os) { *os << Joined(c.args); }

class JsonTest : public ToolTest, public ::testing::WithParamInterface<JsonCase> {};

// The comparison is on the exact text, so the order of the keys and the absence of spaces are part
// of what is checked. The ASSERT on an empty output keeps size() - 1 in the next check from
// wrapping around.
TEST_P(JsonTest, PrintsOneJsonObject) {
  const ProgramResult r = Run(GetParam().args);
  ASSERT_EQ(r.status, kSuccess) << r.err;
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
  EXPECT_EQ(r.out, GetParam().line + "\n");
}

// The option is tried both after and before the command, since either place must work. Note the
// types in the expected text: a slot is written as a JSON number, 3, while an input name such as
// "1.2" is a string.
INSTANTIATE_TEST_SUITE_P(
    Subcommands, JsonTest,
    ::testing::Values(JsonCase{{"input", "1.2", "--json"}, R"({"input":"1.2","state":"high"})"},
                      JsonCase{{"--json", "input", "2.1"}, R"({"input":"2.1","state":"low"})"},
                      JsonCase{{"board", "3", "--json"},
                               R"({"slot":3,"type":"K7LTE","name":"lte"})"},
                      JsonCase{{"query", "sim.card 1", "--json"},
                               R"({"command":"sim.card 1","reply":"K7SER"})"}));

// --- Each kind of failure -------------------------------------------------------------------

struct FailureCase {
  // Also used by DroppedTest and FloodTest below, which run the same kind of table against
  // services that break off or flood.
  std::vector<std::string> args;
  int status;
  std::string says;  // a part of the sentence on standard error
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << Joined(c.args); }

class FailureTest : public ToolTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  // Scripts the reply behind input 1.3. Slot 1 holds a K7SER, which the tool calls sio, so its
  // third input is asked for as status.sio1.input_3. The answer "maybe" is neither high nor low,
  // which is what the kBadInputReply cases need.
  FailureTest() { service_.SetReply("status.sio1.input_3", "maybe"); }
};

// ExpectOneSentence also requires an empty standard output. For the watch cases this means that
// the readable input 1.2, named first, must not be printed when the second input fails in the same
// first poll.
TEST_P(FailureTest, ReportsOneSentenceAndItsStatus) {
  const ProgramResult r = Run(GetParam().args);
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  ExpectOneSentence(r);
  EXPECT_THAT(r.err, HasSubstr(GetParam().says));
}

// Each case gets past the argument checks or fails on content, and each says enough of the
// sentence to tell it from its neighbours. Slots 4 and 9 both give kUnknownCard, so only the text
// shows whether an unknown card or no card was met.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureTest,
    ::testing::Values(
        FailureCase{{"output", "nope", "open"}, kRefused, "refused to select output \"nope\""},
        FailureCase{{"sms", "--to", "a", "--text", "a\n-----END sms-----\nb"},
                    kBadName,
                    "body holds a NUL byte or a line reading -----END sms-----"},
        FailureCase{{"input", "1.3"}, kBadInputReply, "answered \"maybe\""},
        FailureCase{{"input", "4.1"}, kUnknownCard, "slot 4 holds no card of a known board type"},
        FailureCase{{"board", "4"}, kUnknownCard, "(the device reports \"K7XYZ\")"},
        FailureCase{{"board", "9"}, kUnknownCard, "slot 9 holds no card"},
        // watch's first poll fails as the input command would.
        FailureCase{{"watch", "1.2", "1.3"}, kBadInputReply, "input 1.3 answered \"maybe\""},
        FailureCase{{"watch", "1.2", "4.1"},
                    kUnknownCard,
                    "slot 4 holds no card of a known board type (the device reports \"K7XYZ\")"}));

// --- Arguments, judged before connecting --------------------------------------------------------

// A bad argument gets the same status and sentence whether or not a service is there, and the
// service sees not even a connection.
struct ArgumentCase {
  std::vector<std::string> args;
  int status;
  // Compared as a whole, unlike FailureCase::says, so a change to the tool's wording has to be
  // made here too.
  std::string err;  // all of standard error
  // Fed to the tool's standard input. The default lets a case leave it out; only the case with the
  // overlong e-mail body sets it.
  std::string input = "";
};
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << Joined(c.args); }

class ArgumentTest : public ToolTest, public ::testing::WithParamInterface<ArgumentCase> {};

// The socket is passed through the environment and not as an option. That leaves the argument list
// exactly as the case gives it, so a case can be empty or can carry a --socket of its own that is
// itself the mistake.
TEST_P(ArgumentTest, FailsAlikeWithAndWithoutAService) {
  const ArgumentCase& c = GetParam();
  for (const std::string& socket : {service_.path(), std::string("/nonexistent/cli.socket")}) {
    const ProgramResult r =
        vqttest::RunProgram(VQTCLI_TOOL_PATH, c.args, c.input, {"VQT_CLI_SOCKET=" + socket});
    EXPECT_EQ(r.status, c.status) << socket;
    EXPECT_EQ(r.out, "") << socket;
    EXPECT_EQ(r.err, c.err) << socket;
  }
  // Checked after both rounds. The round that names the live service is the one that counts: had
  // the tool connected before judging its arguments, the count would be above 0 even though status
  // and sentence were right.
  EXPECT_EQ(service_.ConnectionCount(), 0);
}

// Appears in two expected sentences, the one for no command and the one for an unknown command.
// Both compare the full text, so the order of the names matters.
const std::string kCommands = "input, output, board, email, sms, query, send, reboot or watch";
// One byte over the limit: 1 << 20 is 1048576 times x, and the y makes 1048577. The final line
// feed is not what tips it over, because BodyAtTheLimitMeetsTheLineLimit sends 1048576 bytes and a
// line feed and gets past this check.
const std::string kOver = std::string(1 << 20, 'x') + "y\n";

// Bad text is quoted with its control characters escaped, so a name with a line feed still gives a
// one-line sentence. Recipients are counted with each semicolon ending one: ";" is 1, ";;;;" is 4
// and "a;;b" is 3 with the second empty. One bad recipient stops the whole message. The limits for
// seconds leave out 0 and take in 3600, so 3600.5 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentTest,
    ::testing::Values(
        // Names and words, by the library's rules.
        ArgumentCase{{"input", "1.x"},
                     kBadName,
                     "vqtcli: \"1.x\" is not an input name: write it as SLOT.INPUT, for example "
                     "1.2\n"},
        ArgumentCase{{"input", "1x2"},
                     kBadName,
                     "vqtcli: \"1x2\" is not an input name: write it as SLOT.INPUT, for example "
                     "1.2\n"},
        ArgumentCase{{"input", "99999999999.1"},
                     kBadName,
                     "vqtcli: \"99999999999.1\" is not an input name: write it as SLOT.INPUT, "
                     "for example 1.2\n"},
        ArgumentCase{{"output", "", "open"},
                     kBadName,
                     "vqtcli: \"\" is not an output name: it must be one line and not empty\n"},
        ArgumentCase{{"output", "re\nlay", "open"},
                     kBadName,
                     "vqtcli: \"re\\nlay\" is not an output name: it must be one line and not "
                     "empty\n"},
        ArgumentCase{{"output", "relay1", "Open"},
                     kBadName,
                     "vqtcli: \"Open\" is not a state word: use open, close or toggle\n"},
        ArgumentCase{{"watch", "1.2", "1.x"},
                     kBadName,
                     "vqtcli: \"1.x\" is not an input name: write it as SLOT.INPUT, for example "
                     "1.2\n"},
        // Hurried mistakes, each told as what it is: the state word before the name (the
        // status of a bad state word), a word before the command, an option that took the
        // command's name as its value.
        ArgumentCase{{"output", "toggle", "relay1"},
                     kBadName,
                     "vqtcli: \"relay1\" is not a state word, but \"toggle\" is: the name comes "
                     "first, as in vqtcli output NAME STATE\n"},
        ArgumentCase{{"relay1", "output", "open"},
                     kUsage,
                     "vqtcli: \"relay1\" stands before the output command: the command comes "
                     "first, as in vqtcli output NAME STATE (see vqtcli output --help)\n"},
        ArgumentCase{{"--json", "1.2", "watch", "2.1"},
                     kUsage,
                     "vqtcli: \"1.2\" stands before the watch command: the command comes first, "
                     "as in vqtcli watch INPUT (see vqtcli watch --help)\n"},
        ArgumentCase{{"--socket", "input", "1.2"},
                     kUsage,
                     "vqtcli: --socket took \"input\" as its PATH, leaving no command: give the "
                     "PATH before the command, as in vqtcli --socket PATH input ... (see vqtcli "
                     "--help)\n"},
        ArgumentCase{{"--socket", "watch"},
                     kUsage,
                     "vqtcli: --socket took \"watch\" as its PATH, leaving no command: give the "
                     "PATH before the command, as in vqtcli --socket PATH watch ... (see vqtcli "
                     "--help)\n"},
        // Raw lines: one CLI line each.
        ArgumentCase{{"query", "a\nadministration.reset.reset"},
                     kBadName,
                     "vqtcli: \"a\\nadministration.reset.reset\" is not one CLI line: it holds "
                     "a line break or a NUL byte\n"},
        ArgumentCase{{"send", "x\ry"},
                     kBadName,
                     "vqtcli: \"x\\ry\" is not one CLI line: it holds a line break or a NUL "
                     "byte\n"},
        // Recipients and message fields.
        ArgumentCase{{"email", "--text", "t"},
                     kNoRecipient,
                     "vqtcli: the e-mail has no recipient: name them with --to 'a;b'\n"},
        ArgumentCase{{"email", "--to", ";", "--text", "t"},
                     kNoRecipient,
                     "vqtcli: the e-mail was not sent: recipient 1 of 1 in --to is empty\n"},
        ArgumentCase{{"sms", "--to", ";;;;", "--text", "t"},
                     kNoRecipient,
                     "vqtcli: the SMS was not sent: recipient 1 of 4 in --to is empty\n"},
        ArgumentCase{{"email", "--to", "a;;b", "--text", "t"},
                     kNoRecipient,
                     "vqtcli: the e-mail was not sent: recipient 2 of 3 in --to is empty\n"},
        ArgumentCase{{"sms", "--to", "a;b\nc", "--text", "t"},
                     kNoRecipient,
                     "vqtcli: the SMS was not sent: recipient 2 of 2 in --to holds a line break "
                     "or a NUL byte\n"},
        ArgumentCase{{"email", "--to", "a", "--subject", "x\ny", "--text", "t"},
                     kBadName,
                     "vqtcli: the e-mail was not sent: its subject holds a line break or a NUL "
                     "byte\n"},
        ArgumentCase{{"sms", "--to", "a", "--modem", "1\r", "--text", "t"},
                     kBadName,
                     "vqtcli: the SMS was not sent: its modem holds a line break or a NUL byte\n"},
        ArgumentCase{{"email", "--to", "a"},
                     kBadName,
                     "vqtcli: the e-mail was not sent: its body is longer than 1048576 bytes\n",
                     kOver},
        // Numbers.
        ArgumentCase{{"board", "abc"},
                     kUsage,
                     "vqtcli: \"abc\" is not a slot number: write a whole number from 1 up, for "
                     "example 1\n"},
        ArgumentCase{{"board", "0"},
                     kUsage,
                     "vqtcli: \"0\" is not a slot number: write a whole number from 1 up, for "
                     "example 1\n"},
        ArgumentCase{{"board", "-1"},
                     kUsage,
                     "vqtcli: \"-1\" is not a slot number: write a whole number from 1 up, for "
                     "example 1\n"},
        ArgumentCase{{"reboot", "--wait", "-1"},
                     kUsage,
                     "vqtcli: --wait takes a number of seconds above 0 and up to 3600, not "
                     "\"-1\"\n"},
        ArgumentCase{{"reboot", "--wait", "1e999"},
                     kUsage,
                     "vqtcli: --wait takes a number of seconds above 0 and up to 3600, not "
                     "\"1e999\"\n"},
        ArgumentCase{{"watch", "--interval", "0", "1.2"},
                     kUsage,
                     "vqtcli: --interval takes a number of seconds above 0 and up to 3600, not "
                     "\"0\"\n"},
        ArgumentCase{{"watch", "--interval", "3600.5", "1.2"},
                     kUsage,
                     "vqtcli: --interval takes a number of seconds above 0 and up to 3600, not "
                     "\"3600.5\"\n"},
        ArgumentCase{{"watch", "--count", "0", "1.2"},
                     kUsage,
                     "vqtcli: --count takes a whole number of changes from 1 up, not \"0\"\n"},
        ArgumentCase{{"watch", "--count", "1.5", "1.2"},
                     kUsage,
                     "vqtcli: --count takes a whole number of changes from 1 up, not \"1.5\"\n"},
        // What the parser meets.
        ArgumentCase{{}, kUsage, "vqtcli: name a command: " + kCommands + " (see vqtcli --help)\n"},
        ArgumentCase{{"bogus"},
                     kUsage,
                     "vqtcli: \"bogus\" is not a vqtcli command: use " + kCommands +
                         " (see vqtcli --help)\n"},
        ArgumentCase{{"input"},
                     kUsage,
                     "vqtcli: the input command needs INPUT: SLOT.INPUT, for example 1.2; - reads "
                     "it from standard input (see vqtcli input --help)\n"},
        ArgumentCase{{"output", "relay1"},
                     kUsage,
                     "vqtcli: the output command needs STATE: open, close or toggle (see vqtcli "
                     "output --help)\n"},
        ArgumentCase{{"watch", "--interval", "1"},
                     kUsage,
                     "vqtcli: the watch command needs INPUT: SLOT.INPUT, one or more, for example "
                     "1.1 1.2 (see vqtcli watch --help)\n"},
        ArgumentCase{{"input", "1.2", "--bogus"},
                     kUsage,
                     "vqtcli: \"--bogus\" is not an option of the input command (see vqtcli "
                     "input --help)\n"},
        ArgumentCase{{"board", "1", "2"},
                     kUsage,
                     "vqtcli: the board command has no place for \"2\" (see vqtcli board "
                     "--help)\n"},
        ArgumentCase{{"email", "--to"}, kUsage, "vqtcli: --to needs a value (see vqtcli --help)\n"},
        ArgumentCase{{"email", "--to", "a", "--to", "b", "--text", "t"},
                     kUsage,
                     "vqtcli: --to may be given only once (see vqtcli --help)\n"},
        ArgumentCase{{"--json=maybe", "input", "1.2"},
                     kUsage,
                     "vqtcli: --json takes no value, not \"maybe\" (see vqtcli --help)\n"},
        ArgumentCase{{"--json=1", "--json=maybe", "input", "1.2"},
                     kUsage,
                     "vqtcli: --json takes no value, not \"1,maybe\" (see vqtcli --help)\n"},
        ArgumentCase{{"--socket", "a", "--socket", "b", "input", "1.2"},
                     kUsage,
                     "vqtcli: --socket may be given only once (see vqtcli --help)\n"},
        ArgumentCase{
            {"reboot", "--wait="}, kUsage, "vqtcli: --wait needs a value (see vqtcli --help)\n"},
        // A value missing at the end of the line is told before a repeated option.
        ArgumentCase{{"email", "--to", "a", "--to", "b", "--subject"},
                     kUsage,
                     "vqtcli: --subject needs a value (see vqtcli --help)\n"},
        ArgumentCase{{"--socket", "", "input", "1.2"},
                     kUsage,
                     "vqtcli: --socket needs a path, not an empty text (see vqtcli input "
                     "--help)\n"}));

// The library's own line about an unknown card stays off the tool's standard output.
TEST_F(FailureTest, UnknownCardLeavesStandardOutputClean) {
  // Two inputs of the same unknown card, each with --json: the option must not bring a JSON
  // object, or part of one, onto standard output when the read fails.
  for (const char* args : {"4.1", "4.2"}) {
    const ProgramResult r = Run({"input", args, "--json"});
    EXPECT_EQ(r.status, kUnknownCard);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("K7XYZ"));
  }
}

// The failed read carries the type it met, and the board command learns type and name at
// once: either names the card after the one lookup, and sends nothing else.
TEST_F(FailureTest, UnknownCardIsNamedFromItsOneLookup) {
  // The vector type is written out for each element because a range-based for cannot deduce a type
  // from nested braces.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"input", "4.2"}, std::vector<std::string>{"board", "4"}}) {
    SCOPED_TRACE(Joined(args));
    // The service lives through both rounds. Without this, the second round's comparison would
    // also see the lookup made by the first.
    service_.ClearEvents();
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.status, kUnknownCard);
    EXPECT_EQ(r.err,
              "vqtcli: slot 4 holds no card of a known board type (the device reports "
              "\"K7XYZ\")\n");
    // The whole list is compared, so a second lookup, or a request for the input itself after the
    // type turned out to be unknown, fails the test.
    EXPECT_EQ(service_.Commands(),
              std::vector<std::string>{"status.device_info.slot[4].board_type"});
  }
}

// The success side of the same rule: the name sio comes from the type that the single lookup
// returned and costs no further request. No ClearEvents is needed, as this is the test's only run.
TEST_F(ToolTest, KnownBoardIsNamedFromOneLookup) {
  const ProgramResult r = Run({"board", "1"});
  EXPECT_EQ(r.status, kSuccess) << r.err;
  EXPECT_EQ(r.out, "K7SER sio\n");
  EXPECT_EQ(service_.Commands(), std::vector<std::string>{"status.device_info.slot[1].board_type"});
}

// Every subcommand meets an absent service the same way.
class UnreachableTest : public ::testing::TestWithParam<std::vector<std::string>> {};

// Needs no service, hence no ToolTest. The input "body\n" is there for the e-mail case, which has
// no --text and reads its body from standard input; the other commands are handed it as well.
TEST_P(UnreachableTest, SaysWhereAndWhy) {
  std::vector<std::string> args{"--socket", "/nonexistent/vqtcli/cli.socket"};
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  const ProgramResult r = vqttest::RunProgram(VQTCLI_TOOL_PATH, args, "body\n");
  EXPECT_EQ(r.status, kUnreachable);
  ExpectOneSentence(r);
  // The expected sentence is the same for the whole table and names no command, which is what
  // holds all the subcommands to one way of reporting an absent service.
  EXPECT_EQ(r.err,
            "vqtcli: cannot reach the CLI service at /nonexistent/vqtcli/cli.socket: no such file "
            "or directory\n");
}

// The arguments of each case must be valid, because arguments are judged before connecting: a bad
// one would end in kUsage or kBadName and never reach the missing socket. A new subcommand belongs
// in this list as well as in kCommands.
INSTANTIATE_TEST_SUITE_P(
    Subcommands, UnreachableTest,
    ::testing::Values(std::vector<std::string>{"input", "1.2"},
                      std::vector<std::string>{"output", "relay1", "open"},
                      std::vector<std::string>{"board", "1"},
                      std::vector<std::string>{"email", "--to", "a"},
                      std::vector<std::string>{"sms", "--to", "a", "--text", "t"},
                      std::vector<std::string>{"query", "x"}, std::vector<std::string>{"send", "x"},
                      std::vector<std::string>{"reboot", "--wait", "1"},
                      std::vector<std::string>{"watch", "1.2"}));

TEST(UnreachableReasonTest, NamesWhatIsWrongWithThePath) {
  struct Case {
    std::string path;
    std::string why;
  };
  // The path "/" exists but is a directory. The second path is 121 characters long, more than the
  // 108 bytes that a UNIX socket address has room for on Linux, so it can never be connected to,
  // whatever the file system holds.
  for (const Case& c : {Case{"/", "it is not a socket"},
                        Case{"/" + std::string(120, 'x'), "too long for a UNIX socket"}}) {
    const ProgramResult r =
        vqttest::RunProgram(VQTCLI_TOOL_PATH, {"--socket", c.path, "query", "x"});
    EXPECT_EQ(r.status, kUnreachable);
    ExpectOneSentence(r);
    EXPECT_THAT(r.err, HasSubstr(c.why));
  }
}

// --- What the device does -------------------------------------------------------------------

TEST_F(ToolTest, OutputSwitchesTheNamedOutput) {
  struct Step {
    std::string word;
    std::string then;
  };
  // The steps share one device, so their order matters. relay1 starts open; toggle closes it,
  // toggle opens it, close closes it and open opens it. Each step thus changes the state, and a
  // command that did nothing would be noticed.
  for (const Step& s : {Step{"toggle", "close"}, Step{"toggle", "open"}, Step{"close", "close"},
                        Step{"open", "open"}}) {
    const ProgramResult r = Run({"output", "relay1", s.word});
    ASSERT_EQ(r.status, kSuccess) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(Output("relay1"), s.then) << s.word;
  }
  // relay2 started closed and must still be so, which shows that only the named output was
  // switched.
  EXPECT_EQ(Output("relay2"), "close");
}

// A list of two recipients makes two messages, in the order given to --to, each with the same
// subject and body.
TEST_F(ToolTest, EmailGoesToEachRecipient) {
  const ProgramResult r = Run({"email", "--to", "a@x;b@y", "--subject", "Hi", "--text", "Hello"});
  ASSERT_EQ(r.status, kSuccess) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  const auto outbox = Outbox();
  ASSERT_EQ(outbox.size(), 2u);
  EXPECT_EQ(outbox[0].kind, "email");
  EXPECT_EQ(outbox[0].recipient, "a@x");
  EXPECT_EQ(outbox[1].recipient, "b@y");
  for (const auto& m : outbox) {
    EXPECT_EQ(m.subject, "Hi");
    EXPECT_EQ(m.body, "Hello");
  }
}

TEST_F(ToolTest, BodyComesFromStandardInputWithoutText) {
  ASSERT_EQ(Run({"email", "--to", "a"}, "line 1\nline 2\n").status, kSuccess);
  ASSERT_EQ(Run({"sms", "--to", "p;q", "--modem", "2"}, "short\n").status, kSuccess);
  const auto outbox = Outbox();
  ASSERT_EQ(outbox.size(), 3u);
  EXPECT_EQ(outbox[0].body, "line 1\nline 2");
  EXPECT_EQ(outbox[0].subject, "");
  // The outbox collects across runs, so index 0 is the e-mail and the two text messages follow at
  // 1 and 2.
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(outbox[i].kind, "sms");
    EXPECT_EQ(outbox[i].modem, "2");
    EXPECT_EQ(outbox[i].body, "short");
  }
  EXPECT_EQ(outbox[1].recipient, "p");
  EXPECT_EQ(outbox[2].recipient, "q");
}

// An empty --text still counts as given. What decides is whether the option is present and not
// whether its value has any length, so the tool must send an empty body and leave standard input
// out of it.
TEST_F(ToolTest, TextOptionWinsOverStandardInput) {
  ASSERT_EQ(Run({"sms", "--to", "p", "--text", ""}, "ignored\n").status, kSuccess);
  const auto outbox = Outbox();
  ASSERT_EQ(outbox.size(), 1u);
  EXPECT_EQ(outbox[0].body, "");
}

// A body of the tool's full limit makes a text line over the simulator's line limit: the
// simulator refuses it and drops the connection, and the tool says why.
TEST_F(ToolTest, BodyAtTheLimitMeetsTheLineLimit) {
  // Exactly 1048576 bytes of body and the final line feed, the largest body the tool itself lets
  // through; kOver above is the same with one more byte.
  const ProgramResult r = Run({"email", "--to", "a"}, std::string(1 << 20, 'x') + "\n");
  EXPECT_EQ(r.status, kUnreachable);
  ExpectOneSentence(r);
  EXPECT_THAT(r.err, HasSubstr("stopped answering while sending the e-mail"));
  EXPECT_THAT(r.err, HasSubstr("line too long"));
  // Looks for the drop among the service's events, with its reason. This ties the tool's sentence
  // to what really happened on the other side, so a connection lost for another reason would not
  // pass.
  bool dropped = false;
  for (const vqttest::Event& e : service_.Events()) {
    dropped = dropped || (e.kind == vqttest::Event::Kind::kDrop && e.line == "line too long");
  }
  EXPECT_TRUE(dropped);
  EXPECT_TRUE(Outbox().empty());
}

// Runs the tool with a terminal as its standard input, types `typed` into it and ends the
// input with Ctrl-D.
ProgramResult RunOnTerminal(const std::vector<std::string>& args, const std::string& typed) {
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  // O_CLOEXEC keeps this end out of the programs it starts. The terminal side can be opened only
  // after grantpt and unlockpt have succeeded.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) throw std::runtime_error("cannot open the pseudo-terminal");
  vqttest::ChildOptions on_terminal;
  on_terminal.input_fd = terminal;
  vqttest::ChildProcess tool(VQTCLI_TOOL_PATH, args, on_terminal);
  // From here on the test needs the master side only; the tool holds the terminal side as its
  // standard input.
  close(terminal);
  // The note comes before the tool reads: type only once it is there.
  tool.FirstLine(vqttest::ChildProcess::Stream::kErr);
  // The terminal takes Ctrl-D (byte 4) as end of input only at the start of a line; after other
  // characters it merely passes on what was typed so far. The typed text must therefore end in a
  // line feed, as "typed body\n" does, or be empty.
  const std::string keys = typed + "\x04";
  if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("cannot type");
  }
  // The master side stays open until the tool has finished. Closing it earlier hangs up the
  // terminal, and the tool could lose typed input it had not read yet.
  ProgramResult result = tool.Finish();
  close(master);
  return result;
}

// Goes through RunOnTerminal and not Run, so it has to name the socket itself. The full comparison
// of r.err shows that the note is the only thing said, and the body again loses its final line
// feed.
TEST_F(ToolTest, BodyFromATerminalIsAnnounced) {
  const ProgramResult r =
      RunOnTerminal({"--socket", service_.path(), "sms", "--to", "p"}, "typed body\n");
  EXPECT_EQ(r.status, kSuccess) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "vqtcli: reading the SMS's body from standard input until end of input (Ctrl-D); "
            "--text gives it instead\n");
  const auto outbox = Outbox();
  ASSERT_EQ(outbox.size(), 1u);
  EXPECT_EQ(outbox[0].body, "typed body");
}

TEST_F(ToolTest, SendAndQueryPassTheLineUnchanged) {
  // relay2 starts closed, so finding it open afterwards proves that the line took effect; send
  // itself prints nothing that could show it.
  ASSERT_EQ(Run({"send", "sim.output relay2=open"}).status, kSuccess);
  EXPECT_EQ(Output("relay2"), "open");
  service_.ClearEvents();
  // The two spaces in the line are the point of the test: a tool that split and rejoined the text
  // would send one. The device need not know the command for the query to succeed.
  const ProgramResult r = Run({"query", "no.such  line"});
  EXPECT_EQ(r.status, kSuccess);
  EXPECT_EQ(service_.Commands(), std::vector<std::string>{"no.such  line"});
}

TEST_F(ToolTest, RebootResetsTheDevice) {
  const ProgramResult r = Run({"reboot"});
  EXPECT_EQ(r.status, kSuccess) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(Resets(), 1);
}

TEST_F(ToolTest, EnvironmentVariableNamesTheSocket) {
  // Calls RunProgram directly, because Run would add --socket and the variable would not be put to
  // the test.
  const ProgramResult r = vqttest::RunProgram(VQTCLI_TOOL_PATH, {"input", "1.2"}, "",
                                              {"VQT_CLI_SOCKET=" + service_.path()});
  EXPECT_EQ(r.status, kSuccess) << r.err;
  EXPECT_EQ(r.out, "high\n");
}

// The two sources disagree on purpose. If the variable won, the tool would look for a socket that
// does not exist and end with kUnreachable.
TEST_F(ToolTest, SocketOptionWinsOverTheEnvironment) {
  const ProgramResult r =
      vqttest::RunProgram(VQTCLI_TOOL_PATH, {"--socket", service_.path(), "board", "1"}, "",
                          {"VQT_CLI_SOCKET=/nonexistent/cli.socket"});
  EXPECT_EQ(r.status, kSuccess) << r.err;
  EXPECT_EQ(r.out, "K7SER sio\n");
}

TEST_F(ToolTest, JsonStaysValidForRepliesThatAreNotText) {
  // The reply is eight bytes: a, 0xff, 0x01, a quote, b, a quote, a line feed and c. It brings
  // together a byte that is never valid in UTF-8, a control byte and the characters JSON must
  // escape.
  service_.SetReply("raw.bytes", std::string("a\xff\x01\"b\"\nc", 8));
  const ProgramResult r = Run({"query", "raw.bytes", "--json"});
  ASSERT_EQ(r.status, kSuccess) << r.err;
  // Read back as JSON: the reply, its bytes that are not UTF-8 replaced.
  const vqtsim::ParsedJson value(r.out);
  ASSERT_TRUE(value.IsObject()) << r.out;
  EXPECT_EQ(value.String("command"), "raw.bytes");
  ASSERT_TRUE(value.HasString("reply")) << r.out;
  // Only 0xff is replaced, by the three bytes of U+FFFD. The control byte, the quotes and the line
  // feed come back from the parser unchanged.
  EXPECT_EQ(value.String("reply"), "a\xef\xbf\xbd\x01\"b\"\nc");
  // Byte for byte: U+FFFD written as UTF-8, the control byte as the escape JSON gives it.
  EXPECT_EQ(r.out, R"({"command":"raw.bytes","reply":"a)"
                   "\xef\xbf\xbd"
                   R"(\u0001\"b\"\nc"})"
                   "\n");
}

// The sample device with a set time, in milliseconds, for which the service is away after a reset.
// The two fixtures below use it on either side of the wait they pass to the tool.
vqtsim::ServiceOptions AwayAfterReset(int ms) {
  vqtsim::ServiceOptions options = SampleDevice();
  options.device.reset_downtime_ms = ms;
  return options;
}

class RebootWaitTest : public ToolTest {
 protected:
  // Away for 400 ms, long enough for the service to be really gone after the reset and far below
  // the 30 s the tests allow, so a slow machine does not turn success into a timeout.
  RebootWaitTest() : ToolTest(AwayAfterReset(400)) {}
};

TEST_F(RebootWaitTest, ReturnsOnceTheServiceAnswersAgain) {
  const ProgramResult r = Run({"reboot", "--wait", "30"});
  EXPECT_EQ(r.status, kSuccess) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  // One reset only: while the tool waits and tries again, it must not send the reboot a second
  // time.
  EXPECT_EQ(Resets(), 1);
  // The tool came back only once the service accepted connections again.
  EXPECT_EQ(Run({"input", "1.2"}).out, "high\n");
}

class RebootGoneTest : public ToolTest {
 protected:
  // Away for 60 s against a wait of 0.5 s, so the service cannot be back in time and the tool has
  // to give up by itself.
  RebootGoneTest() : ToolTest(AwayAfterReset(60000)) {}
};

TEST_F(RebootGoneTest, FailsWhenTheTimeIsUp) {
  const ProgramResult r = Run({"reboot", "--wait", "0.5"});
  EXPECT_EQ(r.status, kUnreachable);
  ExpectOneSentence(r);
  EXPECT_THAT(r.err, HasSubstr("did not answer again within 0.5 s of the reboot"));
}

// A parent may leave SIGCHLD ignored across exec (some service managers and shells do), and the
// kernel then reaps the tool's children by itself. The bounded reboot wait still reads each
// child's real status: no service is a failure, a service that comes back a success.
struct IgnoredSigchldCase {
  const char* name;
  // Selects the socket to pass: the fixture's live service or a path that does not exist. The
  // fixture runs its service in both cases, which is why the test can also check that the device
  // was not reset when it was not addressed.
  bool service;
  int status;
  std::string err;
};
void PrintTo(const IgnoredSigchldCase& c, std::ostream* os) { *os << c.name; }

class RebootWaitIgnoredSigchldTest : public RebootWaitTest,
                                     public ::testing::WithParamInterface<IgnoredSigchldCase> {};

TEST_P(RebootWaitIgnoredSigchldTest, ReadsEachChildsRealStatus) {
  const IgnoredSigchldCase& c = GetParam();
  const std::string socket = c.service ? service_.path() : "/nonexistent/cli.socket";
  // The last argument has SIGCHLD ignored in the tool when it starts. In that state waiting for a
  // finished child fails with ECHILD instead of giving its status, so a tool that kept the
  // inherited setting could not tell a child's success from its failure.
  const ProgramResult r =
      vqttest::RunProgram(VQTCLI_TOOL_PATH, {"--socket", socket, "reboot", "--wait", "30"}, "",
                          {"-VQT_CLI_SOCKET"}, {SIGCHLD});
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(Resets(), c.service ? 1 : 0);
  // With a service, the tool came back only once it accepted connections again.
  if (c.service) {
    EXPECT_EQ(Run({"input", "1.2"}).out, "high\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Services, RebootWaitIgnoredSigchldTest,
    ::testing::Values(IgnoredSigchldCase{"no_service", false, kUnreachable,
                                         "vqtcli: cannot reach the CLI service at "
                                         "/nonexistent/cli.socket: no such file or directory\n"},
                      IgnoredSigchldCase{"service", true, kSuccess, ""}));

// A service that never lets a quiet period pass, or never speaks: it accepts every connection
// and then writes `piece` to each every `every_ms`, for as long as it lives.
struct RestlessCase {
  const char* name;
  // Empty means that the service says nothing at all; Restless turns that into the silent fault.
  std::string piece;
  int every_ms;
};

// Leaves the device without cards, inputs or outputs, since the only command run against it is
// reboot.
vqtsim::ServiceOptions Restless(const RestlessCase& c) {
  vqtsim::ServiceOptions options;
  options.faults.silent = c.piece.empty();
  options.faults.restless_bytes = c.piece;
  options.faults.restless_ms = c.every_ms;
  return options;
}
void PrintTo(const RestlessCase& c, std::ostream* os) { *os << c.name; }

class RebootBoundTest : public ::testing::TestWithParam<RestlessCase> {};

// However the service behaves, --wait bounds the whole command. A hang would run on for ever;
// a few seconds of slack keep a loaded machine from failing the test.
TEST_P(RebootBoundTest, ReturnsWithinTheWait) {
  vqttest::TestService service(Restless(GetParam()));
  // The steady clock does not jump when the system time is set, so the measured time is the time
  // that really passed.
  const auto start = std::chrono::steady_clock::now();
  const ProgramResult r =
      vqttest::RunProgram(VQTCLI_TOOL_PATH, {"--socket", service.path(), "reboot", "--wait", "1"});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, kUnreachable);
  ExpectOneSentence(r);
  // The wait is 1 s, which leaves 4 s of slack. The status alone would not do: a tool that gave up
  // only after a much longer time would report the same failure.
  EXPECT_LT(took, std::chrono::seconds(5));
}

// One byte every 50 ms keeps interrupting any quiet period. 4096 bytes every 5 ms come to about
// 819200 bytes a second, well under the read limit of 33554432 within the wait, so it is the time
// and not the size that must end the command. The last case accepts and stays silent.
INSTANTIATE_TEST_SUITE_P(Services, RebootBoundTest,
                         ::testing::Values(RestlessCase{"trickles", "x", 50},
                                           RestlessCase{"streams", std::string(4096, 'y'), 5},
                                           RestlessCase{"never_answers", "", 50}));

// A service that closes the connection in the middle of a multi-line action.
vqtsim::ServiceOptions ClosesAfterTwoLines() {
  vqtsim::ServiceOptions options = SampleDevice();
  options.faults.close_after_lines = 2;  // the prompt's empty line, then one line unanswered
  return options;
}

class DroppedTest : public ToolTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  DroppedTest() : ToolTest(ClosesAfterTwoLines()) {}
};

TEST_P(DroppedTest, ReportsTheBrokenConnection) {
  const ProgramResult r = Run(GetParam().args);
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  ExpectOneSentence(r);
  EXPECT_THAT(r.err, HasSubstr(GetParam().says));
  // Nothing may have been delivered: a message whose connection closed before its last line must
  // not show up in the outbox in part.
  EXPECT_TRUE(Outbox().empty());
}

// Each of these actions sends more than one line, so closing after two lines falls inside it. The
// sentence has to name what was going on, down to the output's name, because the status is the
// same for all three.
INSTANTIATE_TEST_SUITE_P(
    MultiLineActions, DroppedTest,
    ::testing::Values(FailureCase{{"output", "relay1", "close"},
                                  kUnreachable,
                                  "stopped answering while switching output relay1"},
                      FailureCase{{"email", "--to", "a", "--text", "t"},
                                  kUnreachable,
                                  "stopped answering while sending the e-mail"},
                      FailureCase{{"sms", "--to", "a", "--text", "t"},
                                  kUnreachable,
                                  "stopped answering while sending the SMS"}));

// A service that answers every command line with more than a read takes in.
vqtsim::ServiceOptions FloodsEveryCommand() {
  vqtsim::ServiceOptions options = SampleDevice();
  // One byte past what a single read accepts, 33554433 in all, is the smallest reply that has to
  // be reported as overlong.
  options.faults.flood_bytes = K7_CLI_MAX_READ_BYTES + 1;
  return options;
}

class FloodTest : public ToolTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  FloodTest() : ToolTest(FloodsEveryCommand()) {}
};

TEST_P(FloodTest, ReportsTheOverlongReplyAsSuch) {
  const ProgramResult r = Run(GetParam().args);
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  ExpectOneSentence(r);
  EXPECT_THAT(r.err, HasSubstr(GetParam().says));
  // A broken connection and an overlong reply share the status kUnreachable, so the wording is the
  // only thing that separates them for the user.
  EXPECT_THAT(r.err, Not(HasSubstr("stopped answering")));
}

// The byte count is written out in the expected text while the fixture takes it from
// K7_CLI_MAX_READ_BYTES. If the constant changes, these sentences have to change with it.
INSTANTIATE_TEST_SUITE_P(
    Floods, FloodTest,
    ::testing::Values(FailureCase{{"query", "x"},
                                  kUnreachable,
                                  "sent more than 33554432 bytes without ending its reply while "
                                  "answering \"x\""},
                      FailureCase{{"output", "relay1", "close"},
                                  kUnreachable,
                                  "sent more than 33554432 bytes without ending its reply while "
                                  "switching output relay1"}));

// --- Help and version -----------------------------------------------------------------------

TEST(HelpTest, EverySubcommandHasHelp) {
  // Help is asked for without any socket set up by the test, and each subcommand needs its name
  // listed here to be covered. The name is streamed into the checks because the loop has no trace
  // of its own.
  for (const char* sub :
       {"input", "output", "board", "email", "sms", "query", "send", "reboot", "watch"}) {
    const ProgramResult r = vqttest::RunProgram(VQTCLI_TOOL_PATH, {sub, "--help"});
    EXPECT_EQ(r.status, kSuccess) << sub;
    EXPECT_THAT(r.out, HasSubstr("Usage")) << sub;
    EXPECT_THAT(r.out, HasSubstr(sub));
    // The global options are shown; the exit table is pointed to, not repeated.
    EXPECT_THAT(r.out, HasSubstr("--socket PATH")) << sub;
    EXPECT_THAT(r.out, HasSubstr("--json")) << sub;
    EXPECT_THAT(r.out, HasSubstr("see vqtcli --help, or man vqtcli")) << sub;
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Exit status:"))) << sub;
  }
  const ProgramResult r = vqttest::RunProgram(VQTCLI_TOOL_PATH, {"--help"});
  EXPECT_EQ(r.status, kSuccess);
  EXPECT_THAT(r.out, HasSubstr("Exit status:"));
  // The same limit that the overlong-body case in the argument table enforces, 1 << 20, must be
  // told to the user by both commands that take a body.
  for (const char* sub : {"email", "sms"}) {
    const ProgramResult h = vqttest::RunProgram(VQTCLI_TOOL_PATH, {sub, "--help"});
    EXPECT_THAT(h.out, HasSubstr("at most 1048576 bytes")) << sub;
  }
}

// The expected text uses the macro from the library's header, so the test needs no edit when the
// version changes. It compares the whole output, which must be that single line.
TEST(HelpTest, VersionIsTheLibrarysVersion) {
  const ProgramResult r = vqttest::RunProgram(VQTCLI_TOOL_PATH, {"--version"});
  EXPECT_EQ(r.status, kSuccess);
  EXPECT_EQ(r.out, std::string("vqtcli ") + VQTCLI_VERSION_STRING + "\n");
}

}  // namespace
