// vqtcli: the device's functions from the shell, over the library's public API alone.
//
//   vqtcli input 1.2                 prints "high" or "low" ("-": the name on standard input)
//   vqtcli output relay1 toggle      opens, closes or toggles an output
//   vqtcli board 1                   prints the board type and name of the card in a slot
//   vqtcli email --to 'a;b' ...      has the device send an e-mail to each recipient
//   vqtcli sms --to 'a;b' ...        has the device send an SMS to each recipient
//   vqtcli query LINE / send LINE    raw CLI lines
//   vqtcli reboot [--wait SECONDS]   restarts the device
//   vqtcli watch 1.1 1.2             prints each level, then each change (tools/watch.h)
//
// Each command is a file of its own with its arguments, their checks and its run
// (tools/command.h, listed in tools/command_table.h). Main parses the command line and judges
// it (tools/usage.h), has the command check every argument before the tool connects, then
// runs it. Failures go to standard error as one sentence (tools/failure_sentences.h) and end
// the program with the status of their kind (tools/exit_status.h).
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <vqtcli/vqtcli.h>

#include "command_table.h"
#include "failure_sentences.h"
#include "recorded_run.h"
#include "service_path.h"
#include "standard_descriptors.h"
#include "tool_help.h"
#include "usage.h"

namespace vqttool {
int Main(int argc, char** argv) {
  FillClosedStandardDescriptors();
  CLI::App app{"Talk to the device's CLI service: inputs, outputs, messages, raw commands."};
  app.name("vqtcli");
  app.footer(ToolFooter());
  // Leftovers and missing arguments are judged after parsing, each in a sentence of its own
  // (tools/usage.h).
  app.allow_extras();
  app.fallthrough();
  app.set_version_flag("--version", std::string("vqtcli ") + VQTCLI_VERSION_STRING);

  std::string socket;
  ToolOptions tool;
  std::string record_path;
  app.add_option("--socket", socket, "the CLI service's socket (sets VQT_CLI_SOCKET)")
      ->type_name("PATH");
  app.add_flag("--json", tool.json,
               "input, board and query print one JSON object, watch one per line");
  app.add_option("--record", record_path,
                 "run the command through a proxy of the tool's own that records every byte "
                 "both ways into FILE (JSON Lines, mode 0600; see vqt-cli-sim(1))")
      ->type_name("FILE")
      ->check([](const std::string& path) {
        return path.empty() ? std::string("a file is needed, not an empty text") : "";
      });
  bool replace_recording = false;
  app.add_flag("--replace-recording", replace_recording,
               "with --record: replace FILE if it is there (otherwise an existing FILE is "
               "refused)");

  const std::vector<std::unique_ptr<Command>> commands = CommandTable();
  for (const std::unique_ptr<Command>& command : commands) {
    CLI::App* parsed = app.add_subcommand(command->name(), command->description());
    parsed->footer(kCommandFooter);
    parsed->allow_extras();
    command->AddArguments(*parsed);
  }
  try {
    const std::string usage = ParseCommandLine(app, argc, argv);
    if (!usage.empty()) {
      std::cerr << "vqtcli: " << usage << '\n';
      return kUsage;
    }
  } catch (const CLI::Success& e) {
    return app.exit(e);
  }
  if (replace_recording && record_path.empty()) {
    std::cerr << "vqtcli: --replace-recording goes with --record\n";
    return kUsage;
  }
  if (!socket.empty()) setenv(kSocketVariable, socket.c_str(), 1);

  bool recording_complete = true;
  try {
    // The commands given (the parser lets a line name more than one), in the table's order;
    // every argument is judged first, so that a bad one fails alike with or without a service.
    std::vector<Command*> chosen;
    for (const std::unique_ptr<Command>& command : commands) {
      if (app.got_subcommand(command->name())) chosen.push_back(command.get());
    }
    for (Command* command : chosen) command->Check(tool);
    RecordedRun recorded(record_path, SocketPath(), replace_recording);
    ExitStatus status = kSuccess;
    for (auto command = chosen.begin(); status == kSuccess && command != chosen.end(); ++command) {
      status = (*command)->Run(tool);
    }
    recording_complete = recorded.End();
    if (status != kSuccess) return status;
  } catch (...) {
    const ToolError failure = HandledFailure();
    std::cerr << "vqtcli: " << failure.sentence << '\n';
    return failure.status;
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "vqtcli: " << CannotWriteOutput().sentence << '\n';
    return kUnexpected;
  }
  return recording_complete ? kSuccess : kRecordingIncomplete;
}

}  // namespace vqttool

int main(int argc, char** argv) { return vqttool::Main(argc, argv); }
