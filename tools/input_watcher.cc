#include "input_watcher.h"

#include <utility>

#include "failure_sentences.h"
#include "quiet_standard_output.h"

namespace vqttool {
namespace {

bool IsLevel(const std::string& reply) { return reply == "high" || reply == "low"; }

// The line the library's input reader queries for an input once it knows the board name of the
// card in the slot ("status.sio1.input_2" for input 1.2 on a K7SER card). The library offers no
// function that returns it, nor the lookup's line above; the line protocol documents both.
// The line a card lookup queries for the board type of the card in `slot`.
std::string BoardTypeLine(int slot) {
  return "status.device_info.slot[" + std::to_string(slot) + "].board_type";
}

// Ends a poll that was asked to stop, from within its reads.
struct PollStopped {};

void EndIfAsked(const std::function<bool()>& stop) {
  if (stop()) throw PollStopped();
}

std::string StatusLine(const std::string& board_name, const WatchedInput& input) {
  return "status." + board_name + input.slot_text + ".input_" + input.input;
}

}  // namespace

InputWatcher::InputWatcher(std::vector<WatchedInput> inputs) : inputs_(std::move(inputs)) {
  VQTCliFactory factory;
  commander_.reset(factory.getCliCommander());
  if (commander_ == nullptr) throw Unreachable();
}

std::optional<std::vector<InputReading>> InputWatcher::Poll(const std::function<bool()>& stop) {
  std::vector<InputReading> readings;
  readings.reserve(inputs_.size());
  looked_up_this_poll_.clear();
  try {
    for (const WatchedInput& input : inputs_) readings.push_back(Read(input, stop));
  } catch (const PollStopped&) {
    return std::nullopt;
  } catch (...) {
    board_names_.clear();
    unknown_types_.clear();
    throw;
  }
  return readings;
}

InputReading InputWatcher::Read(const WatchedInput& input, const std::function<bool()>& stop) {
  for (;;) {
    std::string unknown_type;
    const std::string board_name = BoardName(input.slot, unknown_type, stop);
    if (board_name.empty()) return {InputReading::Outcome::kUnknownCard, unknown_type};
    EndIfAsked(stop);
    std::string reply = commander_->tryToQueryCliCommand(StatusLine(board_name, input));
    if (IsLevel(reply)) return {InputReading::Outcome::kLevel, std::move(reply)};
    // The old status line may name a card that is no longer there: look the slot up again,
    // once per poll.
    board_names_.erase(input.slot);
    if (looked_up_this_poll_.count(input.slot) != 0) {
      return {InputReading::Outcome::kNotALevel, std::move(reply)};
    }
  }
}

std::string InputWatcher::BoardName(int slot, std::string& unknown_type,
                                    const std::function<bool()>& stop) {
  const auto known = board_names_.find(slot);
  if (known != board_names_.end()) return known->second;
  EndIfAsked(stop);
  // The type first, on the kept commander: a slot whose unknown card is still there is told so
  // by this one query, without a lookup's connection on every poll.
  const std::string type = commander_->tryToQueryCliCommand(BoardTypeLine(slot));
  const auto unknown = unknown_types_.find(slot);
  if (unknown != unknown_types_.end() && unknown->second == type) {
    unknown_type = type;
    return "";
  }
  unknown_types_.erase(slot);
  looked_up_this_poll_.insert(slot);
  EndIfAsked(stop);
  std::string name;
  bool known_card = false;
  {
    const QuietStandardOutput quiet;  // the library's line about an unknown card
    known_card = CardInfoProvider().get_board_name(slot, name);
  }
  if (!known_card) {
    unknown_type = unknown_types_[slot] = type;
    return "";
  }
  return board_names_[slot] = name;
}

}  // namespace vqttool
