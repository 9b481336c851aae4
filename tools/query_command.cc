// vqtcli query LINE: sends one raw CLI line and prints the reply as it came (with a final line
// feed), or {"command":LINE,"reply":REPLY} with --json.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include <vqtcli/vqtcli.h>

#include "argument_checks.h"
#include "command_table.h"
#include "failure_sentences.h"
#include "json_output.h"
#include "library_object.h"

namespace vqttool {
namespace {

class QueryCommand : public Command {
 public:
  QueryCommand() : Command("query", "send one raw CLI line and print the reply") {}

  void AddArguments(CLI::App& command) override {
    command.add_option("LINE", line_, "the CLI line, without line breaks")
        ->required()
        ->type_name("");
  }

  void Check(const ToolOptions&) override { CheckRawLine(line_); }

  ExitStatus Run(const ToolOptions& tool) override {
    VQTCliFactory factory;
    auto commander = Obtain(factory.getCliCommander());
    std::string reply;
    try {
      reply = commander->tryToQueryCliCommand(line_);
    } catch (const CommandFailureException&) {
      throw Broken(CliFailure::kindOf(), "answering " + Quote(line_), line_.size());
    }
    if (tool.json) {
      PrintJsonLine({{"command", line_}, {"reply", reply}});
    } else if (!reply.empty()) {
      // One line of output; a reply that ends with a line feed gets no other.
      std::cout << reply;
      if (reply.back() != '\n') std::cout << '\n';
    }
    return kSuccess;
  }

 private:
  std::string line_;
};

}  // namespace

std::unique_ptr<Command> MakeQueryCommand() { return std::make_unique<QueryCommand>(); }

}  // namespace vqttool
