#include "input_poller.h"

#include <iostream>
#include <sstream>
#include <utility>

namespace {

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsLevel(const std::string& reply) { return reply == "high" || reply == "low"; }

// Sends std::cout to a buffer of its own while it lives. The library's one diagnostic line
// ("Unknown board type: ..." from a card lookup) goes to standard output, which this host
// keeps for level changes; the line is taken into the host's own log instead.
class CapturedStandardOutput {
 public:
  CapturedStandardOutput() : saved_(std::cout.rdbuf(captured_.rdbuf())) {}
  ~CapturedStandardOutput() { std::cout.rdbuf(saved_); }
  CapturedStandardOutput(const CapturedStandardOutput&) = delete;
  CapturedStandardOutput& operator=(const CapturedStandardOutput&) = delete;

  std::string Text() const {
    std::string text = captured_.str();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

 private:
  std::ostringstream captured_;
  std::streambuf* saved_;
};

}  // namespace

bool ParseInputName(const std::string& text, InputName& name) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return false;
  std::string slot = text.substr(0, dot);
  std::string input = text.substr(dot + 1);
  if (!AllDigits(slot) || !AllDigits(input) || slot.size() > 9) return false;
  name.slot_number = std::stoi(slot);
  name.text = text;
  name.slot = std::move(slot);
  name.input = std::move(input);
  return true;
}

// The library builds this line inside VQTCliInputReader::tryToReadInputState and offers no
// function that returns it; the line protocol documents it, so it is written out here.
std::string StatusLine(const std::string& board_name, const InputName& name) {
  return "status." + board_name + name.slot + ".input_" + name.input;
}

InputPoller::InputPoller(std::vector<InputName> inputs, std::function<void(const std::string&)> log)
    : inputs_(std::move(inputs)), log_(std::move(log)) {}

std::vector<std::string> InputPoller::Poll() {
  std::vector<std::string> levels(inputs_.size());
  looked_up_this_poll_.clear();
  std::string where = "connecting";
  try {
    if (commander_ == nullptr) {
      // One connection for every status query of every poll, made once: it costs two quiet
      // periods (200 ms), a query on it well under a millisecond.
      commander_.reset(factory_.getCliCommander());
      if (commander_ == nullptr) throw InitialisationFailureException();
    }
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      where = inputs_[i].text;
      levels[i] = Read(inputs_[i]);
    }
  } catch (...) {
    // One line for whatever was thrown, the class first: no catch clause per class.
    log_(where + ": " + CliFailure::lineOf() +
         (service_failing_ ? "" : "; the cards are looked up again once the service answers"));
    board_names_.clear();
    service_failing_ = true;
    return levels;
  }
  if (service_failing_) {
    log_("the CLI service answers again");
    service_failing_ = false;
  }
  return levels;
}

std::string InputPoller::Read(const InputName& name) {
  for (;;) {
    const std::string* board_name = BoardName(name);
    if (board_name == nullptr) return "";
    const std::string reply = commander_->tryToQueryCliCommand(StatusLine(*board_name, name));
    if (IsLevel(reply)) return reply;
    // Not a level: the slot may hold a card of another kind by now (swapped, or the device
    // restarted between two polls, which the kept commander bridged without a failure).
    board_names_.erase(name.slot_number);
    if (looked_up_this_poll_.count(name.slot_number) != 0) {
      log_(name.text + ": answered \"" + reply + "\", neither high nor low");
      return "";
    }
    log_(name.text + ": answered \"" + reply +
         "\", neither high nor low; looking up the card in slot " + name.slot + " again");
  }
}

const std::string* InputPoller::BoardName(const InputName& name) {
  const auto known = board_names_.find(name.slot_number);
  if (known != board_names_.end()) return &known->second;
  // A slot whose lookup this poll found no known card is not looked up twice in one poll.
  if (!looked_up_this_poll_.insert(name.slot_number).second) return nullptr;
  std::string board_name;
  std::string diagnostic;
  bool known_card = false;
  {
    CapturedStandardOutput captured;
    CardInfoProvider cards;  // a connection of its own for each lookup: 200 ms
    known_card = cards.get_board_name(name.slot_number, board_name);
    diagnostic = captured.Text();
  }
  if (!known_card) {
    log_("slot " + name.slot + ": no card of a known board type (" + diagnostic + ")");
    return nullptr;
  }
  return &(board_names_[name.slot_number] = std::move(board_name));
}
