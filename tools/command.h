// A command of the tool (vqtcli input, output, ...): its arguments on the command line, their
// checks before the tool connects, and its run. Each command is a file of its own
// (tools/command_table.h lists them); Main (tools/vqtcli.cc) only parses the command line and
// dispatches to the command chosen.
#ifndef VQTCLI_TOOLS_COMMAND_H
#define VQTCLI_TOOLS_COMMAND_H

#include "exit_status.h"

namespace CLI {
class App;
}

namespace vqttool {

// What the tool's own options (anywhere on the line) tell a command.
struct ToolOptions {
  bool json = false;  // --json: one JSON object per line of output
};

class Command {
 public:
  Command(const char* name, const char* description) : name_(name), description_(description) {}
  virtual ~Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // The command's word on the line, and its line in vqtcli --help.
  const char* name() const { return name_; }
  const char* description() const { return description_; }

  // Adds the command's positionals and options to `command`, the parser's subcommand of its
  // name, which already has the tool's footer (a command with more to say puts it in front).
  // The parser fills the command's own members.
  virtual void AddArguments(CLI::App& command) = 0;
  // Judges every argument as parsed, before the tool connects, so that a bad one fails alike
  // with or without a service. Throws ToolError.
  virtual void Check(const ToolOptions& tool) = 0;
  // Runs the command on its checked arguments and returns the status to end with. Throws
  // ToolError; the library's exceptions that it does not tell itself go through to Main.
  virtual ExitStatus Run(const ToolOptions& tool) = 0;

 private:
  const char* name_;
  const char* description_;
};

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_COMMAND_H
