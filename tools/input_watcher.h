// Reading several inputs again and again the fast way: the card in each slot is looked up once
// (a connection of its own each time), and every read is one query of the input's status line
// on one kept commander, well under a millisecond. A card is looked up again after a read that
// failed (the service may come back as a device that restarted with other cards) and after an
// answer that is neither "high" nor "low" (the slot may hold a card of another kind by now).
// A slot with a card of a type the library does not know costs one query of its board type per
// poll, on the same commander, until the type changes; then it is looked up again.
#ifndef VQTCLI_TOOLS_INPUT_WATCHER_H
#define VQTCLI_TOOLS_INPUT_WATCHER_H

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <vqtcli/vqtcli.h>

namespace vqttool {

// An input named SLOT.INPUT, its name checked (tools/argument_checks.h).
struct WatchedInput {
  std::string name;       // "1.2"
  int slot = 0;           // 1
  std::string slot_text;  // "1", as written
  std::string input;      // "2", as written
};

// What one read of an input gave.
struct InputReading {
  enum class Outcome {
    kLevel,        // `text` is "high" or "low"
    kNotALevel,    // `text` is the answer, also after the card was looked up again
    kUnknownCard,  // `text` is the board type the device reports for the slot
  };
  Outcome outcome = Outcome::kLevel;
  std::string text;
};

class InputWatcher {
 public:
  // Connects the commander that every read uses (two quiet periods). Throws ToolError
  // (Unreachable) when the service cannot be reached.
  explicit InputWatcher(std::vector<WatchedInput> inputs);

  // Reads every input once, in order. When the service cannot be reached or an exchange breaks,
  // lets the library's exception through (InitialisationFailureException, NotInitialisedExcpetion
  // or CommandFailureException) and forgets every card, so that the next poll looks them up
  // again; the kept commander reconnects by itself once the service answers. `stop` is asked
  // before each exchange: once it holds, the poll ends there, without readings (nullopt).
  std::optional<std::vector<InputReading>> Poll(const std::function<bool()>& stop);

  const std::vector<WatchedInput>& inputs() const { return inputs_; }

 private:
  InputReading Read(const WatchedInput& input, const std::function<bool()>& stop);
  // The board name of the card in `slot`, looked up when not known; "" for a card of a type
  // the library does not know, whose type (as the device reported it just before the lookup)
  // then goes to `unknown_type`.
  std::string BoardName(int slot, std::string& unknown_type, const std::function<bool()>& stop);

  std::vector<WatchedInput> inputs_;
  std::unique_ptr<CliCommander> commander_;
  std::map<int, std::string> board_names_;    // slot -> board name, until a read says otherwise
  std::map<int, std::string> unknown_types_;  // slot -> type of an unknown card, while it is there
  std::set<int> looked_up_this_poll_;
};

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_INPUT_WATCHER_H
