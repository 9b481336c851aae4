// vqtcli send LINE: sends one raw CLI line; the reply is dropped.
#include <CLI/CLI.hpp>

#include <string>

#include <vqtcli/vqtcli.h>

#include "argument_checks.h"
#include "command_table.h"
#include "failure_sentences.h"
#include "library_object.h"

namespace vqttool {
namespace {

class SendCommand : public Command {
 public:
  SendCommand() : Command("send", "send one raw CLI line; the reply is dropped") {}

  // The option is required, so parsing fails without it; the empty type name keeps CLI11's type
  // label out of the help.
  void AddArguments(CLI::App& command) override {
    command.add_option("LINE", line_, "the CLI line, without line breaks")
        ->required()
        ->type_name("");
  }

  void Check(const ToolOptions&) override { CheckRawLine(line_); }

  ExitStatus Run(const ToolOptions&) override {
    VQTCliFactory factory;
    // Obtain ends the command when the factory returns null, before the line is sent.
    auto commander = Obtain(factory.getCliCommander());
    try {
      commander->tryToSendCliCommand(line_);
    } catch (const CommandFailureException&) {
      // Quote shows at most 128 bytes of the line, so its full size is passed separately: a line
      // of 5000 bytes is cut in the sentence but still counted as 5000.
      throw Broken(CliFailure::kindOf(), "answering " + Quote(line_), line_.size());
    }
    return kSuccess;
  }

 private:
  std::string line_;
};

}  // namespace

std::unique_ptr<Command> MakeSendCommand() { return std::make_unique<SendCommand>(); }

}  // namespace vqttool
