#include <vqtcli/input_poller.h>

#include <string>
#include <utility>
#include <vector>

#include <vqtcli/exceptions.h>

#include "cli/line_exchange.h"
#include "inputs/board_names.h"
#include "inputs/connection_eras.h"
#include "inputs/input_address.h"
#include "inputs/input_level.h"
#include "inputs/input_lines.h"
#include "inputs/unknown_card.h"

namespace vqtcli {
namespace {

// An input to poll, and the board name of the card in its slot while it is known.
struct PolledInput {
  InputAddress address;
  std::string slot_text;   // as written
  std::string input_text;  // as written
  std::string board_name;  // "": not known
  unsigned era = 0;        // the connection's era it was learnt in; it holds only in that one
};

std::vector<PolledInput> InputsNamed(const std::vector<std::string>& names) {
  std::vector<PolledInput> inputs(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    PolledInput& input = inputs[i];
    if (!ParseInputName(names[i], input.address)) throw InvalidNameException();
    input.slot_text.assign(names[i], 0, input.address.dot);
    input.input_text.assign(names[i], input.address.dot + 1, std::string::npos);
  }
  return inputs;
}

}  // namespace

class InputPollerState {
 public:
  // The names are judged before the connection is opened, so that a bad one opens nothing.
  explicit InputPollerState(const std::vector<std::string>& names) : inputs_(InputsNamed(names)) {}

  std::size_t size() const { return inputs_.size(); }

  std::string Read(int index) {
    // A negative index becomes one far beyond the end: out_of_range as well.
    PolledInput& input = inputs_.at(static_cast<std::size_t>(index));
    bool looked_up = false;
    for (;;) {
      std::string reply;
      if (input.board_name.empty() || input.era != eras_.Era(sender_)) {
        reply = Query(BoardTypeLine(input.address.slot));
        std::string board_name;
        if (!BoardNameForType(reply, board_name)) ThrowUnknownCard(reply);
        LearnCard(input.address.slot, board_name);
        looked_up = true;
      }
      reply = Query(StatusLine(input.board_name, input.slot_text, input.input_text));
      if (IsInputLevel(reply)) return reply;
      // The slot may hold a card of another kind by now, whose status lines are named
      // otherwise: looked up again, once.
      LearnCard(input.address.slot, "");
      if (looked_up) throw InvalidInputStateException(std::move(reply));
    }
  }

 private:
  // The sender's query (its exceptions, its messages), and a look at the connection after it.
  // Only a reply that ended on the prompt is an answer, as for the input reader and the card
  // lookup: one that did not may be a late greeting's rest or the start of a longer text.
  std::string Query(const std::string& line) {
    try {
      std::string reply = LineExchange::QueryInStep(sender_, line);
      era_ = eras_.Era(sender_);
      return reply;
    } catch (...) {
      era_ = eras_.Era(sender_);
      throw;
    }
  }

  // Every input of `slot` shares its card's board name ("": forgotten), learnt in this era.
  void LearnCard(int slot, const std::string& board_name) {
    for (PolledInput& input : inputs_) {
      if (input.address.slot != slot) continue;
      input.board_name = board_name;
      input.era = era_;
    }
  }

  std::vector<PolledInput> inputs_;
  VQTCliCommandSender sender_;  // opened after the names were judged
  ConnectionEras eras_;
  unsigned era_ = 0;  // the connection's era after the last exchange
};

}  // namespace vqtcli

InputPoller::InputPoller(const std::vector<std::string>& inputNames)
    : state(new vqtcli::InputPollerState(inputNames)) {}

InputPoller::~InputPoller() = default;

std::vector<std::string> InputPoller::tryToReadInputStates() {
  std::vector<std::string> levels(state->size());
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = state->Read(static_cast<int>(i));
  return levels;
}

std::string InputPoller::tryToReadInputState(int index) { return state->Read(index); }
