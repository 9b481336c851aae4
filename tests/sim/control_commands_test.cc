// The simulator's own command lines, for changing and inspecting the device while it runs.
#include "sim/control_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using vqtsim::DeviceModel;
using vqtsim::HandleControlCommand;

std::string Control(DeviceModel& device, const std::string& line) {
  auto reply = HandleControlCommand(device, line);
  if (!reply) return "<none>";
  return reply->rfind("Error: ", 0) == 0 ? "<refused>" : *reply;
}

TEST(ControlCommands, ChangeAndShowTheDevice) {
  DeviceModel device;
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
  EXPECT_EQ(device.Card(3), "");
  EXPECT_EQ(device.InputLevel(1, 2), "low");
  EXPECT_EQ(device.OutputState("relay1"), "open");
}

TEST(ControlCommands, ListTheOutboxAsJsonLines) {
  DeviceModel device;
  for (const char* line :
       {"help.debug.email.recipient=a@b", "help.debug.email.subject=S",
        "help.debug.email.text=-----BEGIN mail-----one", "two", "-----END mail-----",
        "help.debug.email.submit", "help.debug.sms.recipient=+1", "help.debug.sms.modem=m",
        "help.debug.sms.text=-----BEGIN sms-----hi", "-----END sms-----",
        "help.debug.sms.submit"}) {
    device.Handle(1, line);
  }
  std::string listing = Control(device, "sim.outbox");
  auto newline = listing.find('\n');
  ASSERT_NE(newline, std::string::npos);
  auto email = nlohmann::json::parse(listing.substr(0, newline));
  auto sms = nlohmann::json::parse(listing.substr(newline + 1));
  EXPECT_EQ(email,
            (nlohmann::json{
                {"kind", "email"}, {"recipient", "a@b"}, {"subject", "S"}, {"body", "one\ntwo"}}));
  EXPECT_EQ(sms,
            (nlohmann::json{{"kind", "sms"}, {"recipient", "+1"}, {"modem", "m"}, {"body", "hi"}}));
  EXPECT_EQ(listing.size(), device.OutboxListingBytes());
  EXPECT_EQ(Control(device, "sim.outbox.clear"), "");
  EXPECT_TRUE(device.Outbox().empty());
}

// A change the device has no room for is refused with the reason.
TEST(ControlCommands, RefuseWhatTheDeviceHasNoRoomFor) {
  DeviceModel device;
  const std::string name(vqtsim::kMaxDeviceConfigBytes / 4, 'n');
  int added = 0;
  std::string reply;
  while ((reply = *HandleControlCommand(
              device, "sim.output " + name + std::to_string(added) + "=open")) == "") {
    ++added;
  }
  EXPECT_EQ(reply, vqtsim::kDeviceFullReply);
  EXPECT_EQ(added, 3);
  // A smaller change still fits.
  EXPECT_EQ(*HandleControlCommand(device, "sim.card 1=K7SER"), "");
  EXPECT_EQ(*HandleControlCommand(device, "sim.output " + name + "0=close"), "");
  EXPECT_EQ(device.OutputState(name + "0"), "close");
}

}  // namespace
