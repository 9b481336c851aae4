// Sessions of every device function, recorded through the proxy against the simulator with
// faults, then replayed to the same host code: the host gets the same results and exceptions
// (their texts included), and the replay receives the lines the simulator received, over as
// many connections. The host is the library's public API: factory objects and k7_cli_*.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <vqtcli/k7_cli.h>
#include <vqtcli/vqtcli.h>

#include "sim/recorder/recording_reader.h"
#include "sim/recorder/replay.h"
#include "tests/sim/raw_client.h"
#include "tests/sim/recorded_session.h"
#include "tests/support/wait_for.h"

namespace {

using vqttest::HostSession;
using vqttest::ScratchDir;
using vqttest::SessionContext;

// The quotes keep an empty result visible in a comparison, as in `returned ""`. Quotes inside the
// text are not escaped.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// What one call gave: its result, or the exception it threw with every text it carries.
std::string Outcome(const std::function<std::string()>& call) {
  // The call runs inside the try block, so its value and its exceptions both end up as one
  // comparable string: a result of high gives `returned "high"`. An exception of a type not listed
  // here is not turned into text and leaves the function.
  try {
    return "returned " + Quoted(call());
  } catch (const CommandFailureException& e) {
    return "CommandFailureException message=" + Quoted(e.message) + " command=" + Quoted(e.command);
  } catch (const InvalidInputStateException& e) {
    return "InvalidInputStateException message=" + Quoted(e.message);
  } catch (const InitialisationFailureException&) {
    return "InitialisationFailureException";
  } catch (const NotInitialisedExcpetion&) {
    return "NotInitialisedExcpetion";
  } catch (const InvalidNameException&) {
    return "InvalidNameException";
  } catch (const InvalidRecipientException&) {
    return "InvalidRecipientException";
  }
}

template <class T>
std::unique_ptr<T> Owned(T* object) {
  // Takes over the raw pointer the factory returned and deletes the object at the end of the
  // caller's scope. A null pointer stays null, which is why each session tests the result before
  // using it.
  return std::unique_ptr<T>(object);
}

// --- The host sessions ------------------------------------------------------------------------

std::vector<std::string> ReadInput(const SessionContext&) {
  VQTCliFactory factory;
  auto reader = Owned(factory.getInputControl());
  if (!reader) return {"no reader"};
  reader->setInputName("1.2");
  // Only the read itself is wrapped; a failure to get the reader has its own marker above, so the
  // two cannot be confused in the expected outcomes.
  return {Outcome([&] { return reader->tryToReadInputState(); })};
}

std::vector<std::string> SwitchOutput(const SessionContext&) {
  VQTCliFactory factory;
  auto setter = Owned(factory.getOutputSetter());
  if (!setter) return {"no setter"};
  setter->setOutputName("relay1");
  return {Outcome([&] {
    // The call has no result of its own, so the lambda returns an empty string and success reads
    // `returned ""`. The other sessions that only send something do the same.
    setter->tryToSetOutputState(OutputState("toggle"));
    return "";
  })};
}

std::vector<std::string> SendEmail(const SessionContext&) {
  VQTCliFactory factory;
  auto sender = Owned(factory.getEmailMessageSender());
  if (!sender) return {"no sender"};
  // Two addresses in one string and a line feed inside the text take part in the session too, so
  // the flood case also covers input that is more than one plain word.
  sender->setMessage(
      EmailMessage("ops@example.com;lead@example.com", "Relay 1\nwas toggled", "Daily report"));
  return {Outcome([&] {
    sender->tryToSendEmailMessage();
    return "";
  })};
}

std::vector<std::string> SendSms(const SessionContext&) {
  VQTCliFactory factory;
  auto sender = Owned(factory.getSMSMessageSender());
  if (!sender) return {"no sender"};
  sender->setSMSMessage(SMSMessage("+4915112345678", "Relay 1 toggled", "1"));
  return {Outcome([&] {
    sender->tryToSendSMSMessage();
    return "";
  })};
}

// The reboot, then a call while the device is away: recorded, the simulator is seen down first
// (on its own socket, past the proxy); replayed, the recording holds the refused connection.
std::vector<std::string> RebootAndCallWhileAway(const SessionContext& context) {
  std::vector<std::string> outcomes;
  VQTCliFactory factory;
  {
    // The block destroys the rebooter before the wait and the second factory call, so the two
    // halves of the session share no object but the factory.
    auto rebooter = Owned(factory.getRebooter());
    if (!rebooter) return {"no rebooter"};
    outcomes.push_back(Outcome([&] {
      rebooter->tryToReboot();
      return "";
    }));
  }
  // The reboot call can return before the simulator is down; without this wait the next factory
  // call might still reach it and the recorded outcome would depend on timing. TryConnect gives a
  // nonzero errno once connecting fails. A replay has no simulator to watch, so it skips the wait.
  if (context.recording) {
    vqttest::WaitFor([&] { return vqttest::TryConnect(context.service) != 0; });
  }
  auto commander = Owned(factory.getCliCommander());
  // A null commander is a valid outcome here, not an early exit: it is what the reboot case
  // expects after its `returned ""`.
  outcomes.push_back(commander ? "a commander while away" : "no commander while away");
  return outcomes;
}

// Two queries on one kept commander: the first one's late answer closes its connection, and
// the second one connects anew.
std::vector<std::string> QueryTwiceOnOneCommander(const SessionContext&) {
  VQTCliFactory factory;
  auto commander = Owned(factory.getCliCommander());
  if (!commander) return {"no commander"};
  // The elements of a braced list are evaluated from left to right, so the first query has
  // finished, late answer included, before the second one starts on the same commander.
  return {Outcome([&] { return commander->tryToQueryCliCommand("sim.resets"); }),
          Outcome([&] { return commander->tryToQueryCliCommand("sim.output relay1"); })};
}

std::vector<std::string> QueryWithCFunctions(const SessionContext& context) {
  // The C functions get the socket path as an argument. The sessions that use the factory pass
  // none and depend on the path override that surrounds the host call.
  k7_cli_handle* handle = k7_cli_initialise(context.socket.c_str(), 100);
  if (handle == nullptr) return {"no handle"};
  std::vector<std::string> outcomes;
  for (const char* line :
       {"status.device_info.slot[2].board_type", "status.device_info.slot[4].board_type"}) {
    // Reset for each line, so that a query which sets no reply shows up as "(null)" and not as the
    // pointer freed in the round before.
    char* reply = nullptr;
    const int ok = k7_cli_query(handle, line, &reply, 100);
    // The number and the text are kept side by side because they say different things: the query
    // for slot 4 gives 1 together with "Error: slot 4 holds no card", so 1 does not mean that the
    // device accepted the line.
    outcomes.push_back(std::to_string(ok) + " " + Quoted(reply != nullptr ? reply : "(null)"));
    // The reply belongs to the caller and comes from a C interface, so it is released with free(),
    // which also accepts null.
    std::free(reply);
  }
  k7_cli_shutdown(&handle);
  return outcomes;
}

// --- Sessions under faults ------------------------------------------------------------------

struct FaultCase {
  const char* name;
  std::vector<std::string> service_options;  // the simulator's faults (its sample device)
  // Run once for the recording and once for the replay, so it has to ask the same things in the
  // same order both times; only the context differs.
  HostSession host;
  std::vector<std::string> outcomes;  // what the host gets, recorded and replayed
  // A connection on which no line arrived is not counted. In the reboot case the attempt made
  // while the device is away delivers nothing, so the count is 1.
  std::size_t connections;            // that received lines
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages in
// place of a dump of the struct's bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class RecordedUnderFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RecordedUnderFaults, ReplaysToTheSameOutcomesAndLines) {
  const FaultCase& c = GetParam();
  ScratchDir folder;
  const std::string recording = folder.File("recording.jsonl");
  // Both runs share the scratch folder but write transcripts under different names, so the
  // recorded one can still be read after the replay.
  const auto recorded = vqttest::RecordSession(folder, c.service_options, recording, c.host);
  // Checked before the replay and with its own message: if a fault no longer has its intended
  // effect, this fails, whereas a replay that departs from the recording fails at the comparison
  // below.
  EXPECT_EQ(recorded.outcomes, c.outcomes) << "the fault's effect, as recorded";
  const auto replayed = vqttest::ReplaySession(folder, recording, c.host);
  EXPECT_EQ(replayed.outcomes, recorded.outcomes);
  const auto lines = vqttest::LinesByConnection(recorded.transcript);
  EXPECT_EQ(lines.size(), c.connections);
  // Compares the text of the lines, their order within a connection and the order of the
  // connections, not only their number.
  EXPECT_EQ(vqttest::LinesByConnection(replayed.transcript), lines);
  // The streamed part is evaluated only when the expectation fails, that is, when there is at
  // least one mismatch, so front() is never called on an empty vector.
  EXPECT_TRUE(vqttest::Mismatches(replayed.transcript).empty())
      << vqttest::Mismatches(replayed.transcript).front().text;
}

// The start of the message for a command that got no answer; each use appends the command and the
// closing bracket with the rest of the text.
const std::string kNoAnswer = "No answer came from the CLI to [";

// The case name becomes the end of the test's name through the lambda at the bottom, so names must
// be unique and made of letters, digits and underscores. The last number in each case counts the
// connections that received lines.
INSTANTIATE_TEST_SUITE_P(
    Functions, RecordedUnderFaults,
    ::testing::Values(
        // The card lookup's answer comes after the library's quiet period: no answer.
        FaultCase{"input_read_late_answer",
                  {"--late", "150"},
                  ReadInput,
                  {"CommandFailureException message=\"" + kNoAnswer +
                   "status.device_info.slot[1].board_type]; nothing more was sent\" "
                   "command=\"status.device_info.slot[1].board_type\""},
                  2},
        FaultCase{"output_switch_closed_at_submit",
                  {"--close-after", "4"},
                  SwitchOutput,
                  {"CommandFailureException message=\"" + kNoAnswer +
                   "help.debug.output.submit]; nothing more was sent\" "
                   "command=\"help.debug.output.submit\""},
                  1},
        FaultCase{"email_after_a_flood", {"--flood", "524288"}, SendEmail, {"returned \"\""}, 1},
        FaultCase{"sms_with_a_pause_in_the_greeting",
                  {"--split-prompt", "--split-pause", "30", "--greeting", "Device CLI\\nready.\\n"},
                  SendSms,
                  {"returned \"\""},
                  1},
        FaultCase{"reboot_then_away",
                  {"--reset-downtime", "60000"},
                  RebootAndCallWhileAway,
                  {"returned \"\"", "no commander while away"},
                  1},
        FaultCase{"raw_queries_late_answers_reconnect",
                  {"--late", "150"},
                  QueryTwiceOnOneCommander,
                  {"returned \"\"", "returned \"\""},
                  2},
        FaultCase{"c_functions_delayed_answers",
                  {"--delay", "20"},
                  QueryWithCFunctions,
                  {"1 \"K7ETH\"", "1 \"Error: slot 4 holds no card\""},
                  1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// --- Recordings edited by hand, and lines the recording does not have --------------------

// Rewrites every event of `recording` for which `edit` returns true, through the recording's
// own reader and writer; its first line, which names the format, stays as it is.
void EditRecording(const std::string& recording,
                   const std::function<bool(vqtsim::RecordedEvent&)>& edit) {
  // All lines are held in memory, and the inner block closes the input, before the same file is
  // truncated for writing.
  std::vector<std::string> lines;
  {
    std::ifstream in(recording, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  }
  // A failing ASSERT leaves only this function, which has to return void for it; the calling test
  // continues with the recording as it was.
  ASSERT_FALSE(lines.empty()) << "no recording at " << recording;
  int edited = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    vqtsim::RecordedEvent event = vqtsim::ParseEvent(lines[i]);
    // Lines that are not edited are written back as they were read, without passing through the
    // formatter.
    if (!edit(event)) continue;
    lines[i] = vqtsim::FormatEvent(event);
    ++edited;
  }
  // An edit that matched nothing would replay the unchanged session, and one that matched twice
  // would change more than the test describes. In both cases the file is left alone.
  ASSERT_EQ(edited, 1) << "one event edited";
  std::ofstream out(recording, std::ios::trunc | std::ios::binary);
  for (const std::string& line : lines) out << line << "\n";
}

bool IsServiceData(const vqtsim::RecordedEvent& event, const std::string& starting) {
  // rfind() with position 0 looks only at the beginning: "high\ncli> " matches "high", but data
  // with anything in front of it does not.
  return event.kind == vqtsim::RecordedEvent::Kind::kData && event.from == vqtsim::Side::kService &&
         event.bytes.rfind(starting, 0) == 0;
}

TEST(EditedRecording, AChangedReplyReachesTheHost) {
  ScratchDir folder;
  const std::string recording = folder.File("recording.jsonl");
  const auto recorded = vqttest::RecordSession(folder, {}, recording, ReadInput);
  // Makes sure that the recording holds the reply which the edit looks for, so a later "low" can
  // come only from the edited event.
  ASSERT_EQ(recorded.outcomes, std::vector<std::string>{"returned \"high\""});
  EditRecording(recording, [](vqtsim::RecordedEvent& event) {
    if (!IsServiceData(event, "high")) return false;
    // The prompt stays behind the new text, because the host takes a reply without it as no
    // answer. The prompt is not part of the result, which is just "low".
    event.bytes = "low\ncli> ";
    return true;
  });
  const auto replayed = vqttest::ReplaySession(folder, recording, ReadInput);
  EXPECT_EQ(replayed.outcomes, std::vector<std::string>{"returned \"low\""});
  EXPECT_TRUE(vqttest::Mismatches(replayed.transcript).empty());
}

// A field failure made from a good session: the device's refusal of an unknown output, moved
// 150 ms later, past the library's quiet period. The host then reports no answer instead of
// the refusal, and the replay still receives the lines the device received.
TEST(EditedRecording, ARefusalThatComesLateIsNoAnswerToTheHost) {
  ScratchDir folder;
  const std::string recording = folder.File("recording.jsonl");
  // One function for both runs, so the only difference between them is the edited time.
  const HostSession switch_pump = [](const SessionContext&) -> std::vector<std::string> {
    VQTCliFactory factory;
    auto setter = Owned(factory.getOutputSetter());
    if (!setter) return {"no setter"};
    setter->setOutputName("pump1");
    return {Outcome([&] {
      setter->tryToSetOutputState(OutputState("open"));
      return "";
    })};
  };
  const auto recorded = vqttest::RecordSession(folder, {}, recording, switch_pump);
  ASSERT_EQ(recorded.outcomes, std::vector<std::string>{
                                   "CommandFailureException message=\"Sending Outputname returned "
                                   "error(Error: unknown output: pump1)\" "
                                   "command=\"help.debug.output.output=pump1\""});
  EditRecording(recording, [](vqtsim::RecordedEvent& event) {
    if (!IsServiceData(event, "Error: unknown output")) return false;
    // The field counts microseconds: 150000 of them are 150 ms.
    event.micros += 150000;
    return true;
  });
  const auto replayed = vqttest::ReplaySession(folder, recording, switch_pump);
  EXPECT_EQ(replayed.outcomes,
            std::vector<std::string>{"CommandFailureException message=\"" + kNoAnswer +
                                     "help.debug.output.output=pump1]; nothing more was sent\" "
                                     "command=\"help.debug.output.output=pump1\""});
  // The delay changes what the host concludes, not what it sends.
  EXPECT_EQ(vqttest::LinesByConnection(replayed.transcript),
            vqttest::LinesByConnection(recorded.transcript));
}

TEST(Replay, ALineNotInTheRecordingIsAnsweredWithTheErrorAndNoted) {
  ScratchDir folder;
  const std::string recording = folder.File("recording.jsonl");
  vqttest::RecordSession(folder, {}, recording, ReadInput);
  const HostSession read_other = [](const SessionContext&) -> std::vector<std::string> {
    VQTCliFactory factory;
    auto reader = Owned(factory.getInputControl());
    if (!reader) return {"no reader"};
    // The recording was made with input "1.2", whose line ends in input_2. Asking for "1.1" sends
    // input_1 in its place, and this is the one line where the sessions part.
    reader->setInputName("1.1");
    return {Outcome([&] { return reader->tryToReadInputState(); })};
  };
  const auto replayed = vqttest::ReplaySession(folder, recording, read_other);
  // The error ends without the prompt (the connection is closed behind it): no answer.
  EXPECT_EQ(replayed.outcomes,
            std::vector<std::string>{"CommandFailureException message=\"" + kNoAnswer +
                                     "status.sio1.input_1]; nothing more was sent\" "
                                     "command=\"status.sio1.input_1\""});
  const auto mismatches = vqttest::Mismatches(replayed.transcript);
  // Has to be an ASSERT, since the checks below index the first element.
  ASSERT_EQ(mismatches.size(), 1u);
  EXPECT_EQ(mismatches[0].json.String("line"), "status.sio1.input_1");
  EXPECT_EQ(mismatches[0].json.String("expected"), "status.sio1.input_2");
  EXPECT_EQ(mismatches[0].json.String("reason"), "a line other than the recording's");
}

// Two connections, each a query of its own, asked in the other order at the replay.
std::vector<std::string> QueryEach(const std::vector<std::string>& lines) {
  std::vector<std::string> outcomes;
  VQTCliFactory factory;
  for (const std::string& line : lines) {
    // Created and destroyed within each round, so no connection is carried over to the next line.
    auto commander = Owned(factory.getCliCommander());
    if (!commander) return {"no commander"};
    outcomes.push_back(Outcome([&] { return commander->tryToQueryCliCommand(line); }));
  }
  return outcomes;
}

TEST(Replay, MatchesConnectionsByTheirFirstCommandLineOnRequest) {
  ScratchDir folder;
  const std::string recording = folder.File("recording.jsonl");
  const std::string slot1 = "status.device_info.slot[1].board_type";
  const std::string slot3 = "status.device_info.slot[3].board_type";
  const auto recorded = vqttest::RecordSession(folder, {}, recording, [&](const SessionContext&) {
    return QueryEach({slot1, slot3});
  });
  ASSERT_EQ(recorded.outcomes,
            (std::vector<std::string>{"returned \"K7SER\"", "returned \"K7LTE\""}));
  const HostSession reversed = [&](const SessionContext&) { return QueryEach({slot3, slot1}); };

  // The replay's first connection opens with the slot 3 line and is given the recording's second
  // connection, so K7LTE comes first and K7SER second.
  const auto matched = vqttest::ReplaySession(folder, recording, reversed, {"--match-first-line"});
  EXPECT_EQ(matched.outcomes,
            (std::vector<std::string>{"returned \"K7LTE\"", "returned \"K7SER\""}));
  // Both replays in this test write to the same transcript name in the folder, so the first one's
  // mismatches must be read before the second replay starts.
  EXPECT_TRUE(vqttest::Mismatches(matched.transcript).empty());

  // Without the option, connections are paired by order: slot 3 meets the recorded slot 1 and the
  // reverse, one mismatch on each. The raw query returns the error text as its result, with the
  // line it sent and a line feed at the end, and does not throw.
  const auto in_order = vqttest::ReplaySession(folder, recording, reversed);
  EXPECT_EQ(in_order.outcomes,
            (std::vector<std::string>{
                "returned \"" + std::string(vqtsim::kReplayMismatchReply) + slot3 + "\n\"",
                "returned \"" + std::string(vqtsim::kReplayMismatchReply) + slot1 + "\n\""}));
  EXPECT_EQ(vqttest::Mismatches(in_order.transcript).size(), 2u);
}

}  // namespace
