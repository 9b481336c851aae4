// vqtcli board SLOT: prints "TYPE NAME", or {"slot":SLOT,"type":TYPE,"name":NAME} with --json.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include <vqtcli/vqtcli.h>

#include "argument_checks.h"
#include "command_table.h"
#include "failure_sentences.h"
#include "json_output.h"

namespace vqttool {
namespace {

class BoardCommand : public Command {
 public:
  BoardCommand() : Command("board", "print the board type and name of a slot's card") {}

  void AddArguments(CLI::App& command) override {
    // Bound as text rather than as an int, so that ParseSlotNumber judges the value and words the
    // refusal.
    command.add_option("SLOT", slot_text_, "the slot number, from 1 up")->required()->type_name("");
  }

  // Fills slot_, which Run relies on; until then it is 0, which ParseSlotNumber would never
  // return.
  void Check(const ToolOptions&) override { slot_ = ParseSlotNumber(slot_text_); }

  ExitStatus Run(const ToolOptions& tool) override {
    CardInfo card;
    try {
      card = tryToLookUpCard(slot_);
    } catch (const CommandFailureException&) {
      throw Broken(CliFailure::kindOf(), "looking up slot " + std::to_string(slot_));
    }
    // An empty name marks a card without a known name. Throwing before either output form keeps a
    // partial line such as "TYPE " off standard output, and the error still carries the reported
    // type.
    if (card.boardName.empty()) throw UnknownCard(slot_, card.boardType);
    if (tool.json) {
      PrintJsonLine({{"slot", slot_}, {"type", card.boardType}, {"name", card.boardName}});
    } else {
      std::cout << card.boardType << ' ' << card.boardName << '\n';
    }
    return kSuccess;
  }

 private:
  std::string slot_text_;
  int slot_ = 0;
};

}  // namespace

std::unique_ptr<Command> MakeBoardCommand() { return std::make_unique<BoardCommand>(); }

}  // namespace vqttool
