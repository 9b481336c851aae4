/*
 * Answers the simulator's own sim.* lines with a DeviceAnswer, which carries the reply text and
 * also how it is to be written. HandleControlCommand matches the lines without an argument first,
 * then splits at the first space and picks a helper. The card, input and output helpers read or
 * change the DeviceModel and return text that is wrapped with the default settings, while flood
 * and drip never touch the model and only fill in fields of the answer. A line that fits no
 * command yields nullopt, so the caller can try it elsewhere.
 */
#include "sim/device/control_commands.h"

#include <charconv>

#include "sim/device/assignments.h"
#include "sim/device/outbox_json.h"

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
    "  sim.resets                how many resets the device has had\n"
    "  sim.flood N               N bytes of letters without a pause, then the prompt\n"
    "  sim.drip MS TEXT          TEXT one byte every MS milliseconds, then the prompt\n"
    "  sim.unanswered            no answer at all, not even the prompt\n";

namespace {

std::string Usage(const std::string& command) { return "Error: usage: " + command; }

std::string CardCommand(DeviceModel& device, const std::string& argument) {
  auto assignment = SplitAssignment(argument);
  auto slot = ParseInt(assignment ? assignment->first : argument);
  // Any int passes, negative ones too, since slots are plain map keys; only text that is no int
  // gets the usage reply.
  if (!slot) return Usage("sim.card SLOT[=TYPE]");
  if (!assignment) return device.Card(*slot);
  return device.SetCard(*slot, assignment->second) ? "" : kDeviceFullReply;
}

std::string InputCommand(DeviceModel& device, const std::string& argument) {
  auto assignment = SplitAssignment(argument);
  auto input = ParseInputName(assignment ? assignment->first : argument);
  // Both halves are checked before the model is touched, because SetInput itself accepts any level
  // text.
  if (!input || (assignment && !IsInputLevel(assignment->second))) {
    return Usage("sim.input SLOT.INPUT[=high|low]");
  }
  if (!assignment) return device.InputLevel(input->first, input->second);
  return device.SetInput(input->first, input->second, assignment->second) ? "" : kDeviceFullReply;
}

std::string OutputCommand(DeviceModel& device, const std::string& argument) {
  auto assignment = SplitAssignment(argument);
  if (!assignment) {
    if (device.OutputState(argument).empty()) return "Error: unknown output: " + argument;
    return device.OutputState(argument);
  }
  // An empty name, as in "=open", is refused here, since SetOutput would take it as a key like any
  // other.
  if (assignment->first.empty() || !IsOutputState(assignment->second)) {
    return Usage("sim.output NAME[=open|close]");
  }
  return device.SetOutput(assignment->first, assignment->second) ? "" : kDeviceFullReply;
}

// Decimal digits only; nullopt on anything else or on overflow.
std::optional<std::size_t> ParseCount(const std::string& text) {
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  auto result = std::from_chars(text.data(), end, value);
  // "12a" stops from_chars at the "a", so ptr falls short of end; "-5" fails outright because an
  // unsigned type takes no sign.
  if (text.empty() || result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

DeviceAnswer FloodCommand(const std::string& argument) {
  DeviceAnswer answer;
  auto bytes = ParseCount(argument);
  if (!bytes) return DeviceAnswer{Usage("sim.flood N")};
  // Only the count is recorded; no letters are built here, so a huge N costs no memory at this
  // point.
  answer.flood_bytes = *bytes;
  return answer;
}

DeviceAnswer DripCommand(const std::string& argument) {
  const auto space = argument.find(' ');
  auto pause = ParseInt(argument.substr(0, space));
  // Without a space, substr(0, npos) above yields the whole argument, so "90" parses as a pause
  // and only this test refuses it.
  if (space == std::string::npos || !pause || *pause <= 0) {
    return DeviceAnswer{Usage("sim.drip MS TEXT")};
  }
  // Only the first space separates: "90 a b" drips "a b" with 90 ms between bytes.
  DeviceAnswer answer{argument.substr(space + 1)};
  answer.drip_ms = *pause;
  return answer;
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

std::optional<DeviceAnswer> HandleControlCommand(DeviceModel& device, const std::string& line) {
  if (line == "sim.help") return DeviceAnswer{kControlCommandsHelp};
  if (line == "sim.outbox") return DeviceAnswer{OutboxListing(device)};
  if (line == "sim.outbox.clear") {
    device.ClearOutbox();
    return DeviceAnswer{};
  }
  if (line == "sim.resets") return DeviceAnswer{std::to_string(device.ResetCount())};
  // The second value is prompt: false suppresses the prompt too.
  if (line == "sim.unanswered") return DeviceAnswer{"", false};
  auto space = line.find(' ');
  if (space == std::string::npos) return std::nullopt;
  const std::string command = line.substr(0, space);
  const std::string argument = line.substr(space + 1);
  if (command == "sim.card") return DeviceAnswer{CardCommand(device, argument)};
  if (command == "sim.input") return DeviceAnswer{InputCommand(device, argument)};
  if (command == "sim.output") return DeviceAnswer{OutputCommand(device, argument)};
  if (command == "sim.flood") return FloodCommand(argument);
  if (command == "sim.drip") return DripCommand(argument);
  return std::nullopt;
}

}  // namespace vqtsim
