// The output setter against the stand-in service: three exchanges in order, refusals turned
// into exceptions, and names that would break the line refused before anything is sent.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/outputs.h>

#include "sim/device/device_model.h"
#include "tests/support/service_fixture.h"

namespace {

using Lines = std::vector<std::string>;

const char kSubmit[] = "help.debug.output.submit";

class OutputSetterTest : public vqttest::ServiceFixture {
 protected:
  // The base part runs first because the replies below are set on the service it provides.
  void SetUp() override {
    ServiceFixture::SetUp();
    // The service accepts these lines with an empty reply unless a test says otherwise.
    for (const char* name : {"lamp", "", " "}) {
      // The empty name gives the bare prefix as its line. These are the names the cases switch
      // with successfully; another name needs its own reply.
      service().SetReply(std::string("help.debug.output.output=") + name, "");
    }
    service().SetReply(kSubmit, "");
  }
};

TEST_F(OutputSetterTest, EachSwitchSendsNameChangeSubmitOnTheSettersConnection) {
  VQTCliOutputSetter setter("lamp");
  // Taken right after construction, so the three switches can be shown to share the connection the
  // setter opened.
  const int connection = NewestConnection();
  OutputState state("open");
  setter.tryToSetOutputState(state);
  state.setOutputState("close");
  setter.tryToSetOutputState(state);
  setter.tryToSetOutputState(OutputState("toggle"));
  // Three switches of three lines each follow the connection's empty first line. The name is sent
  // again every time, although it has not changed.
  EXPECT_EQ(service().Lines(connection),
            (Lines{"", "help.debug.output.output=lamp", "help.debug.output.change=open", kSubmit,
                   "help.debug.output.output=lamp", "help.debug.output.change=close", kSubmit,
                   "help.debug.output.output=lamp", "help.debug.output.change=toggle", kSubmit}));
  EXPECT_EQ(state.state, "close") << "the setter keeps no reference to the state";
}

// A service of its own, without the fixed replies, so that every line reaches the device.
class OutputSetterDeviceTest : public vqttest::ServiceFixture {};

TEST_F(OutputSetterDeviceTest, SwitchesTheDevicesOutput) {
  // Starting from "close" makes both steps visible: "open" changes the state, and the toggle then
  // has to bring it back to "close".
  service().WithDevice([](vqtsim::DeviceModel& device) { device.SetOutput("relay", "close"); });
  VQTCliOutputSetter setter("relay");
  std::string state;
  // Copies the state into the local variable inside the callback, so it must be run again after
  // each switch to see the new value.
  const auto read_state = [&state](vqtsim::DeviceModel& device) {
    state = device.OutputState("relay");
  };
  setter.tryToSetOutputState(OutputState("open"));
  service().WithDevice(read_state);
  EXPECT_EQ(state, "open");
  setter.tryToSetOutputState(OutputState("toggle"));
  service().WithDevice(read_state);
  EXPECT_EQ(state, "close");
}

TEST_F(OutputSetterTest, UnknownStateWordStopsAfterTheNameLine) {
  VQTCliOutputSetter setter("lamp");
  // Near misses in case and spacing, and the empty word: nothing is trimmed or folded before the
  // comparison.
  for (const char* word : {"Open", "CLOSE", " toggle", "open ", ""}) {
    service().ClearEvents();
    EXPECT_THROW(setter.tryToSetOutputState(OutputState(word)), InvalidOutputStateException)
        << "word '" << word << "'";
    // The name line has already gone out when the word is refused, but neither a change line nor a
    // submit follows it.
    EXPECT_EQ(service().Commands(), (Lines{"help.debug.output.output=lamp"}));
  }
}

TEST_F(OutputSetterTest, RefusalRepliesBecomeCommandFailuresWithTheLine) {
  // The reply contains a line break, to show that the whole text, not just its first line, ends up
  // in the exception's message.
  service().SetReply("help.debug.output.output=nosuch", "Unknown output\n'nosuch'");
  VQTCliOutputSetter setter("nosuch");
  try {
    setter.tryToSetOutputState(OutputState("open"));
    FAIL() << "a refused name passed";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.message, "Sending Outputname returned error(Unknown output\n'nosuch')");
    EXPECT_EQ(e.command, "help.debug.output.output=nosuch");
  }
  // The refusal stops the switch at once. Unlike Lines(), Commands() shows no empty line here,
  // although the setter has just connected.
  EXPECT_EQ(service().Commands(), (Lines{"help.debug.output.output=nosuch"}));

  // Text after the change line is never an error; text after submit is.
  service().SetReply("help.debug.output.change=close", "noted");
  // Both replies are set before one switch: "noted" has to be passed over for the submit to be
  // reached, and "busy" then fails it.
  service().SetReply(kSubmit, "busy");
  service().ClearEvents();
  // The same setter goes on after a failure; the new name takes effect with the next switch.
  setter.setOutputName("lamp");
  try {
    setter.tryToSetOutputState(OutputState("close"));
    FAIL() << "a refused submit passed";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.message, "Sending Submit returned error(busy)");
    EXPECT_EQ(e.command, kSubmit);
  }
  EXPECT_EQ(service().Commands(),
            (Lines{"help.debug.output.output=lamp", "help.debug.output.change=close", kSubmit}));
}

TEST_F(OutputSetterTest, EmptyNameFailsTheCheckButIsSentBySwitching) {
  VQTCliOutputSetter setter;
  EXPECT_THROW(setter.checkOutputName(), InvalidNameException);
  // Switching does not apply the full name check: the empty name is sent as the bare prefix, and
  // the service's empty reply accepts it.
  setter.tryToSetOutputState(OutputState("open"));
  EXPECT_EQ(service().Commands(),
            (Lines{"help.debug.output.output=", "help.debug.output.change=open", kSubmit}));

  service().ClearEvents();
  // A single space passes the check and is sent untrimmed, so the name line ends in a space.
  setter.setOutputName(" ");
  EXPECT_NO_THROW(setter.checkOutputName());
  setter.tryToSetOutputState(OutputState("toggle"));
  EXPECT_EQ(service().Commands(),
            (Lines{"help.debug.output.output= ", "help.debug.output.change=toggle", kSubmit}));
}

TEST_F(OutputSetterTest, NameWithLineBreakOrNulSendsNothing) {
  VQTCliOutputSetter setter;
  // Each name holds a line feed, a carriage return or a NUL. The length 10 counts "lamp", the NUL
  // and "other"; without it the string would end after "lamp" and be valid.
  for (const std::string& name :
       {std::string("lamp\nadministration.reset.reset"), std::string("lamp\r"), std::string("\n"),
        std::string("lamp\0other", 10)}) {
    setter.setOutputName(name);
    EXPECT_THROW(setter.checkOutputName(), InvalidNameException);
    // The switch refuses these names by itself, so a caller who skips checkOutputName is still
    // stopped.
    EXPECT_THROW(setter.tryToSetOutputState(OutputState("open")), InvalidNameException);
  }
  // Checked once after the loop: the events are not cleared in between, so this covers all four
  // names.
  EXPECT_EQ(service().Commands(), Lines{});
}

TEST_F(OutputSetterTest, BrokenExchangeIsTheSendersFailureWithEmptyCommand) {
  VQTCliOutputSetter setter("lamp");
  // The name line is still answered normally; the failure comes in the second of the three
  // exchanges.
  BreakExchangesOf("help.debug.output.change=open");
  try {
    setter.tryToSetOutputState(OutputState("open"));
    FAIL() << "the switch over a broken exchange passed";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.message, "Sending command [help.debug.output.change=open] to CLI failed");
    EXPECT_EQ(e.command, "");
  }
  // The change line reached the service before its exchange failed, and no submit followed, so the
  // switch was left incomplete.
  EXPECT_EQ(service().Commands(),
            (Lines{"help.debug.output.output=lamp", "help.debug.output.change=open"}));
}

// A line whose reply ended without the prompt (the service closed the connection, or answered
// after the quiet period) stops the switch: its empty reply is no acceptance, and the later
// lines would reach a fresh connection without it.
TEST_F(OutputSetterTest, LineAnsweredWithoutThePromptStopsTheSwitch) {
  struct Case {
    const char* name;
    int close_after;  // lines on the connection, the prompt's empty line included
    int late_ms;
    std::string stopped_at;
  };
  const std::string name_line = "help.debug.output.output=lamp";
  // With 2, the empty line and the name line are the last ones taken; with 4, the change and
  // submit lines get through as well. The last row closes nothing and delays the reply by 150 ms
  // instead.
  const Case cases[] = {
      {"closed at the name line", 2, 0, name_line},
      {"closed at the submit line", 4, 0, kSubmit},
      {"name line refused after the quiet period", 0, 150, name_line},
  };
  for (const Case& c : cases) {
    // The late row has a refusal text, yet the message expected below is the one for a missing
    // answer: a reply that comes too late is not read as a refusal.
    service().SetReply(name_line, c.late_ms > 0 ? "no such output" : "");
    // Connects before the faults are set, so they affect the switch and not the opening of the
    // connection.
    VQTCliOutputSetter setter("lamp");
    const int connection = NewestConnection();
    vqtsim::Faults faults;
    faults.close_after_lines = c.close_after;
    faults.late_ms = c.late_ms;
    service().SetFaults(faults);
    try {
      setter.tryToSetOutputState(OutputState("open"));
      ADD_FAILURE() << c.name << ": the switch passed";
    } catch (const CommandFailureException& e) {
      EXPECT_EQ(e.command, c.stopped_at) << c.name;
      EXPECT_EQ(e.message, "No answer came from the CLI to [" + c.stopped_at +
                               "]; nothing more was sent")
          << c.name;
    }
    // Restored before the next row creates its setter, which would otherwise connect under the old
    // faults.
    service().SetFaults(vqtsim::Faults());
    const Lines all{"", name_line, "help.debug.output.change=open", kSubmit};
    // Keeps the lines up to and including the one that stopped the switch: two for the name line,
    // all four for the submit line. The + 1 needs stopped_at to be in the list, or the range would
    // run past its end.
    const Lines sent(all.begin(), std::find(all.begin(), all.end(), c.stopped_at) + 1);
    EXPECT_EQ(service().Lines(connection), sent) << c.name;
    EXPECT_EQ(NewestConnection(), connection) << c.name << ": nothing was sent anew";
  }
}

}  // namespace
