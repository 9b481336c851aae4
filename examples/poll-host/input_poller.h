// Reads several digital inputs the fast way, again and again: each slot's card is looked up
// once, and every read is one query of the input's status line on one kept commander.
#ifndef POLL_HOST_INPUT_POLLER_H
#define POLL_HOST_INPUT_POLLER_H

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <vqtcli/vqtcli.h>

// An input as the host names it, "SLOT.INPUT", and its two numbers as written.
struct InputName {
  std::string text;
  std::string slot;
  std::string input;
  int slot_number = 0;
};

// Fills `name` from "SLOT.INPUT" (digits, ".", digits; a slot of at most 9 digits) and returns
// true; false for any other text.
bool ParseInputName(const std::string& text, InputName& name);

// The line the library's input reader queries for an input, once it knows the board name of
// the card in the input's slot: "status.sio1.input_2" for input 1.2 on a K7SER card.
std::string StatusLine(const std::string& board_name, const InputName& name);

class InputPoller {
 public:
  // `log` receives one line of text for every failure (and for the service answering again).
  InputPoller(std::vector<InputName> inputs, std::function<void(const std::string&)> log);

  // Reads every input once, in order, and returns their levels: "high", "low", or "" for an
  // input that could not be read this time (the reason has gone to the log). When the service
  // cannot be reached or breaks an exchange, the poll ends there and every card is looked up
  // again on the next one: the service may come back as a device that restarted with other
  // cards.
  std::vector<std::string> Poll();

 private:
  // The level of one input, or "". Throws what the library throws for a broken exchange.
  std::string Read(const InputName& name);
  // The board name of the card in the input's slot, looked up when not known yet; null for a
  // card whose type the library does not know (logged once per poll). Throws the lookup's
  // exceptions.
  const std::string* BoardName(const InputName& name);

  std::vector<InputName> inputs_;
  std::function<void(const std::string&)> log_;
  VQTCliFactory factory_;
  std::unique_ptr<CliCommander> commander_;  // kept: it reconnects by itself after a failure
  std::map<int, std::string> board_names_;   // slot -> board name, until a read says otherwise
  std::set<int> looked_up_this_poll_;
  bool service_failing_ = false;
};

#endif  // POLL_HOST_INPUT_POLLER_H
