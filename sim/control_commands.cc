/*
 * Answers the simulator's own sim.* lines as plain strings by reading or changing a DeviceModel.
 * HandleControlCommand first matches whole lines that take no argument, then splits at the first
 * space and hands the rest to one helper per command. In that argument, a "=" means set and its
 * absence means print. Callers tell the outcomes apart by value: nullopt for a line that is none
 * of these commands, an "Error: " text for a refusal, and an empty string when a change succeeded.
 */
#include "sim/control_commands.h"

#include "sim/assignments.h"
#include "sim/outbox_json.h"

namespace vqtsim {

const char kControlCommandsHelp[] =
    "The service's own commands (lines sent over the socket like any other):\n"
    "  sim.help                  this list\n"
    "  sim.card SLOT             print the card type in a slot (empty for none)\n"
    "  sim.card SLOT=TYPE        put a card (any type text) in a slot; 'SLOT=' empties it\n"
    "  sim.input SLOT.INPUT      print an input's level\n"
    "  sim.input SLOT.INPUT=high|low   set an input's level\n"
    "  sim.output NAME           print an output's state: open or close\n"
    "  sim.output NAME=open|close      set (or create) an output\n"
    "  sim.outbox                the submitted messages, one JSON object per line\n"
    "  sim.outbox.clear          empty the outbox\n"
    "  sim.resets                how many resets the device has had\n";

namespace {

std::string Usage(const std::string& command) { return "Error: usage: " + command; }

std::string CardCommand(DeviceModel& device, const std::string& argument) {
  auto assignment = SplitAssignment(argument);
  // "3=K7ETH" parses slot 3 from the part before "="; plain "3" is parsed whole.
  auto slot = ParseInt(assignment ? assignment->first : argument);
  if (!slot) return Usage("sim.card SLOT[=TYPE]");
  if (!assignment) return device.Card(*slot);
  // An empty type goes through as it is: SetCard takes "3=" as the order to empty slot 3.
  return device.SetCard(*slot, assignment->second) ? "" : kDeviceFullReply;
}

std::string InputCommand(DeviceModel& device, const std::string& argument) {
  auto assignment = SplitAssignment(argument);
  auto input = ParseInputName(assignment ? assignment->first : argument);
  // An empty level is no valid level, so "1.2=" gets the usage text; unlike a card, an input can't
  // be removed this way.
  if (!input || (assignment && !IsInputLevel(assignment->second))) {
    return Usage("sim.input SLOT.INPUT[=high|low]");
  }
  if (!assignment) return device.InputLevel(input->first, input->second);
  return device.SetInput(input->first, input->second, assignment->second) ? "" : kDeviceFullReply;
}

std::string OutputCommand(DeviceModel& device, const std::string& argument) {
  auto assignment = SplitAssignment(argument);
  if (!assignment) {
    // SetOutput stores no empty state, so an empty one here means the name is unknown.
    if (device.OutputState(argument).empty()) return "Error: unknown output: " + argument;
    return device.OutputState(argument);
  }
  if (assignment->first.empty() || !IsOutputState(assignment->second)) {
    return Usage("sim.output NAME[=open|close]");
  }
  return device.SetOutput(assignment->first, assignment->second) ? "" : kDeviceFullReply;
}

std::string OutboxListing(const DeviceModel& device) {
  std::string listing;
  listing.reserve(device.OutboxListingBytes());  // exact: it may be megabytes, held until read
  for (const OutboxMessage& message : device.Outbox()) {
    if (!listing.empty()) listing += '\n';
    listing += OutboxMessageJson(message);
  }
  return listing;
}

}  // namespace

std::optional<std::string> HandleControlCommand(DeviceModel& device, const std::string& line) {
  if (line == "sim.help") return std::string(kControlCommandsHelp);
  if (line == "sim.outbox") return OutboxListing(device);
  if (line == "sim.outbox.clear") {
    device.ClearOutbox();
    return std::string();
  }
  if (line == "sim.resets") return std::to_string(device.ResetCount());
  auto space = line.find(' ');
  // Without a space there is no argument, so a bare "sim.card" is passed over as not ours, while
  // "sim.card " with an empty argument gets the usage text.
  if (space == std::string::npos) return std::nullopt;
  const std::string command = line.substr(0, space);
  const std::string argument = line.substr(space + 1);
  if (command == "sim.card") return CardCommand(device, argument);
  if (command == "sim.input") return InputCommand(device, argument);
  if (command == "sim.output") return OutputCommand(device, argument);
  return std::nullopt;
}

}  // namespace vqtsim
