#include <vqtcli/input_poller.h>

#include <sys/types.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <vqtcli/exceptions.h>
#include <vqtcli/inputs.h>

#include "inputs/card_lookup.h"
#include "inputs/input_address.h"
#include "inputs/input_level.h"
#include "inputs/input_lines.h"
#include "inputs/kept_connection.h"

namespace vqtcli {
namespace {

std::vector<InputAddress> AddressesOf(const std::vector<std::string>& names) {
  std::vector<InputAddress> addresses(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!ParseInputName(names[i], addresses[i])) throw InvalidNameException();
  }
  return addresses;
}

// The input reader's exception for a card it cannot name. `type` is the board type reported.
[[noreturn]] void ThrowUnknownCard(const std::string& /*type*/) {
  throw CommandFailureException("Could not read board name from CLI", "");
}

}  // namespace

class InputPollerState {
 public:
  // The names are judged before the connection is opened, so that a bad one opens nothing.
  explicit InputPollerState(std::vector<std::string> names)
      : addresses_(AddressesOf(names)), names_(std::move(names)) {}

  const std::vector<std::string>& names() const { return names_; }

  std::string Read(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= addresses_.size()) {
      throw std::out_of_range("InputPoller: no input " + std::to_string(index));
    }
    const InputAddress& input = addresses_[static_cast<std::size_t>(index)];
    bool looked_up = false;
    for (;;) {
      ForgetCardsIfReconnected();
      std::string board_name;
      const auto known = board_names_.find(input.slot);
      if (known != board_names_.end()) {
        board_name = known->second;
      } else {
        board_name = LookUp(input.slot);
        looked_up = true;
      }
      std::string reply = Query(StatusLine(board_name, input.slot_text, input.input_text));
      ForgetCardsIfReconnected();
      if (IsInputLevel(reply)) return reply;
      // The slot may hold a card of another kind by now, whose status lines are named
      // otherwise: looked up again, once.
      board_names_.erase(input.slot);
      if (looked_up) throw InvalidInputStateException(std::move(reply));
    }
  }

 private:
  // The board name of the card in `slot`, asked on the kept connection; kept while the
  // connection lasts.
  std::string LookUp(int slot) {
    CardInfo card = CardOfType(Query(BoardTypeLine(slot)));
    // The query may have connected anew: what was learnt before belongs to the old connection.
    ForgetCardsIfReconnected();
    if (card.boardName.empty()) ThrowUnknownCard(card.boardType);
    if (connection_) board_names_[slot] = card.boardName;
    return std::move(card.boardName);
  }

  // The kept connection's query. A failed exchange forgets every card: the service may come
  // back as a device that restarted with other cards.
  std::string Query(const std::string& line) {
    try {
      return sender_.tryToQueryCliCommand(line);
    } catch (const CommandFailureException&) {
      board_names_.clear();
      throw;
    }
  }

  void ForgetCardsIfReconnected() {
    const std::optional<ino_t> now = sender_.Identity();
    if (!now || now != connection_) board_names_.clear();
    connection_ = now;
  }

  std::vector<InputAddress> addresses_;
  std::vector<std::string> names_;
  KeptConnection sender_;                   // opened after the names were judged
  std::optional<ino_t> connection_;         // the one that board_names_ was learnt on
  std::map<int, std::string> board_names_;  // slot -> board name
};

}  // namespace vqtcli

InputPoller::InputPoller(std::vector<std::string> inputNames)
    : state(new vqtcli::InputPollerState(std::move(inputNames))) {}

InputPoller::~InputPoller() = default;

const std::vector<std::string>& InputPoller::getInputNames() const { return state->names(); }

std::vector<std::string> InputPoller::tryToReadInputStates() {
  std::vector<std::string> levels;
  levels.reserve(state->names().size());
  for (std::size_t i = 0; i < state->names().size(); ++i) {
    levels.push_back(state->Read(static_cast<int>(i)));
  }
  return levels;
}

std::string InputPoller::tryToReadInputState(int index) { return state->Read(index); }
