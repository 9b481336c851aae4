// The simulator's own command lines, for changing and inspecting the device while it runs, and
// for answers shaped as a host may meet them.
#include "sim/device/control_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vqtsim::DeviceModel;
using vqtsim::HandleControlCommand;

std::string Control(DeviceModel& device, const std::string& line) {
  auto answer = HandleControlCommand(device, line);
  if (!answer) return "<none>";
  return answer->text.rfind("Error: ", 0) == 0 ? "<refused>" : answer->text;
}

TEST(ControlCommands, ChangeAndShowTheDevice) {
  DeviceModel device;
  // The rows run in order on one device, so each builds on those before it: card 3 is set, read,
  // cleared by an empty value and read again as empty. "01.02" reads the level set as "1.2", so
  // leading zeros do not matter.
  const std::vector<std::pair<std::string, std::string>> exchanges = {
      {"sim.card 3=K7ETH", ""},
      {"sim.card 3", "K7ETH"},
      {"sim.card 3=", ""},
      {"sim.card 3", ""},
      {"sim.card x=K7ETH", "<refused>"},
      {"sim.input 1.2=low", ""},
      {"sim.input 01.02", "low"},
      {"sim.input 1.2=medium", "<refused>"},
      {"sim.input 1", "<refused>"},
      {"sim.output relay1=open", ""},
      {"sim.output relay1", "open"},
      {"sim.output relay9", "<refused>"},
      {"sim.output relay1=on", "<refused>"},
      {"sim.resets", "0"},
      {"sim.outbox", ""},
      {"sim.nothing", "<none>"},
      {"status.sio1.input_2", "<none>"}};
  for (const auto& [line, reply] : exchanges) EXPECT_EQ(Control(device, line), reply) << line;
  // The refused rows came after the accepted ones, so "low" and "open" here also show that a
  // refused value ("medium", "on") leaves the earlier one in place.
  EXPECT_EQ(device.Card(3), "");
  EXPECT_EQ(device.InputLevel(1, 2), "low");
  EXPECT_EQ(device.OutputState("relay1"), "open");
}

TEST(ControlCommands, ListTheOutboxAsJsonLines) {
  DeviceModel device;
  // Text after the BEGIN marker on the same line is already the body's first line; "two" adds a
  // second, and the END line closes the body, giving "one\ntwo".
  for (const char* line :
       {"help.debug.email.recipient=a@b", "help.debug.email.subject=S",
        "help.debug.email.text=-----BEGIN mail-----one", "two", "-----END mail-----",
        "help.debug.email.submit", "help.debug.sms.recipient=+1", "help.debug.sms.modem=m",
        "help.debug.sms.text=-----BEGIN sms-----hi", "-----END sms-----",
        "help.debug.sms.submit"}) {
    device.Handle(1, line);
  }
  // One message a line, in the order submitted, each with its keys sorted.
  const std::string listing = Control(device, "sim.outbox");
  EXPECT_EQ(listing, R"({"body":"one\ntwo","kind":"email","recipient":"a@b","subject":"S"})"
                     "\n"
                     R"({"body":"hi","kind":"sms","modem":"m","recipient":"+1"})");
  // The listing has a line feed between messages but none after the last, and the device's own
  // byte count must agree with that.
  EXPECT_EQ(listing.size(), device.OutboxListingBytes());
  EXPECT_EQ(Control(device, "sim.outbox.clear"), "");
  EXPECT_TRUE(device.Outbox().empty());
}

// The shaping commands only say how the answer is to be written; the service writes it
// (tests/sim/faults_test.cc).
TEST(ControlCommands, ShapeTheirAnswer) {
  struct Case {
    std::string line;
    std::string text;
    bool prompt;
    std::size_t flood_bytes;
    int drip_ms;
  };
  // "sim.drip 20 " has an empty text after its second space and is accepted; "sim.drip 90" lacks
  // that space and is refused.
  const Case cases[] = {
      {"sim.flood 40000000", "", true, 40000000, 0},
      {"sim.flood 0", "", true, 0, 0},
      {"sim.drip 90 slow reply", "slow reply", true, 0, 90},
      {"sim.drip 20 ", "", true, 0, 20},
      {"sim.unanswered", "", false, 0, 0},
      {"sim.flood", "<none>", true, 0, 0},
      {"sim.flood -1", "<refused>", true, 0, 0},
      {"sim.flood 1e3", "<refused>", true, 0, 0},
      {"sim.drip 0 x", "<refused>", true, 0, 0},
      {"sim.drip 90", "<refused>", true, 0, 0},
      {"sim.drip x y", "<refused>", true, 0, 0},
  };
  DeviceModel device;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Control(device, c.line), c.text);
    auto answer = HandleControlCommand(device, c.line);
    if (!answer) continue;
    EXPECT_EQ(answer->prompt, c.prompt);
    EXPECT_EQ(answer->flood_bytes, c.flood_bytes);
    EXPECT_EQ(answer->drip_ms, c.drip_ms);
  }
}

// A change the device has no room for is refused with the reason.
TEST(ControlCommands, RefuseWhatTheDeviceHasNoRoomFor) {
  DeviceModel device;
  // Four names of a quarter of the limit, each with a digit added, exceed it, so the loop ends
  // with three outputs held.
  const std::string name(vqtsim::kMaxDeviceConfigBytes / 4, 'n');
  int added = 0;
  std::string reply;
  while (
      (reply = HandleControlCommand(device, "sim.output " + name + std::to_string(added) + "=open")
                   ->text) == "") {
    ++added;
  }
  EXPECT_EQ(reply, vqtsim::kDeviceFullReply);
  EXPECT_EQ(added, 3);
  // A smaller change still fits.
  EXPECT_EQ(HandleControlCommand(device, "sim.card 1=K7SER")->text, "");
  // This output is already held, so its state is replaced and the long name needs no room a second
  // time.
  EXPECT_EQ(HandleControlCommand(device, "sim.output " + name + "0=close")->text, "");
  EXPECT_EQ(device.OutputState(name + "0"), "close");
}

}  // namespace
