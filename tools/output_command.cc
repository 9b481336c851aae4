// vqtcli output NAME STATE: opens, closes or toggles a named output.
#include <CLI/CLI.hpp>

#include <string>

#include <vqtcli/vqtcli.h>

#include "argument_checks.h"
#include "command_table.h"
#include "failure_sentences.h"
#include "library_object.h"

namespace vqttool {
namespace {

// Both words are bound to members by AddArguments; Check and Run then read them from there.
class OutputCommand : public Command {
 public:
  OutputCommand() : Command("output", "open, close or toggle a named output") {}

  void AddArguments(CLI::App& command) override {
    command.add_option("NAME", name_, "the output's name, for example relay1")
        ->required()
        ->type_name("");
    command.add_option("STATE", word_, "open, close or toggle")->required()->type_name("");
  }

  void Check(const ToolOptions&) override { CheckOutputWords(name_, word_); }

  ExitStatus Run(const ToolOptions&) override {
    VQTCliFactory factory;
    // Obtain throws on null, so the setter can be used without a test below; its unique_ptr frees
    // it on every throw.
    auto setter = Obtain(factory.getOutputSetter());
    setter->setOutputName(name_);
    try {
      // Comes before the switch, so that a name refused here ends the command with no state
      // attempted.
      setter->checkOutputName();
      setter->tryToSetOutputState(OutputState(word_));
    } catch (const InvalidNameException&) {
      throw NotAnOutputName(name_);
    } catch (const InvalidOutputStateException&) {
      throw NotAStateWord(word_);
    } catch (const CommandFailureException& e) {
      const CliFailure::Kind failure = CliFailure::kindOf();
      // Only a refusal goes on to the sentence with the device's reply; each other kind ends here,
      // told by the kind alone.
      if (failure != CliFailure::Kind::kRefused) {
        throw Broken(failure, "switching output " + Shown(name_));
      }
      // The flag is true when the refused command was help.debug.output.submit and false for any
      // other.
      throw OutputRefused(name_, e.command == "help.debug.output.submit", CliFailure::replyOf());
    }
    return kSuccess;
  }

 private:
  std::string name_;
  std::string word_;
};

}  // namespace

std::unique_ptr<Command> MakeOutputCommand() { return std::make_unique<OutputCommand>(); }

}  // namespace vqttool
