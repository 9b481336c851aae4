// vqtcli input INPUT: prints "high" or "low", or {"input":NAME,"state":LEVEL} with --json.
#include <CLI/CLI.hpp>

#include <cstddef>
#include <iostream>
#include <string>

#include <vqtcli/vqtcli.h>

#include "argument_checks.h"
#include "command_table.h"
#include "failure_sentences.h"
#include "json_output.h"
#include "standard_input.h"

namespace vqttool {
namespace {

// The longest input name read from standard input: far beyond any real name, and a bound on
// what a stream without end (/dev/zero) can make the tool hold.
constexpr std::size_t kMaxInputNameBytes = std::size_t{16} << 20;

class InputCommand : public Command {
 public:
  InputCommand() : Command("input", "print the level of an input: high or low") {}

  void AddArguments(CLI::App& command) override {
    command
        .add_option("INPUT", name_, "SLOT.INPUT, for example 1.2; - reads it from standard input")
        ->required()
        ->type_name("");
  }

  void Check(const ToolOptions&) override {
    // "-" (never a name) reads the name from standard input, less one final line feed, for
    // names longer than the system lets one argument be (128 KiB on Linux).
    if (name_ == "-") {
      // One byte for the final line feed that is dropped, one to see that more follows.
      name_ = ReadStandardInput(kMaxInputNameBytes + 2, "the input name");
      if (name_.size() > kMaxInputNameBytes + 1) throw InputNameTooLong(kMaxInputNameBytes);
      if (!name_.empty() && name_.back() == '\n') name_.pop_back();
    }
    slot_ = CheckInputName(name_);
  }

  ExitStatus Run(const ToolOptions& tool) override {
    std::string level;
    try {
      // The read prints nothing, also for an unknown card, whose type the failure carries.
      level = tryToReadInput(name_);
    } catch (const InvalidNameException&) {
      throw NotAnInputName(name_);
    } catch (const InvalidInputStateException& e) {
      throw BadInputReply(name_, e.message);
    } catch (const CommandFailureException&) {
      const CliFailure::Kind failure = CliFailure::kindOf();
      if (failure == CliFailure::Kind::kUnknownCard) {
        throw UnknownCard(slot_, CliFailure::boardTypeOf());
      }
      throw Broken(failure, "reading input " + Shown(name_));
    }
    if (tool.json) {
      PrintJsonLine({{"input", name_}, {"state", level}});
    } else {
      std::cout << level << '\n';
    }
    return kSuccess;
  }

 private:
  std::string name_;
  int slot_ = 0;
};

}  // namespace

std::unique_ptr<Command> MakeInputCommand() { return std::make_unique<InputCommand>(); }

}  // namespace vqttool
