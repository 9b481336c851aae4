// vqtcli watch INPUT... [--interval SECONDS] [--count N]: each input's level, then a line for
// each change, until stopped (tools/watch.h).
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "argument_checks.h"
#include "command_table.h"
#include "watch.h"

namespace vqttool {
namespace {

// What watch --help says beyond its options: the lines it prints and when it ends.
const char kWatchHelp[] =
    R"(Each input's level is printed once, then one line for each change, at once:
  TIME INPUT LEVEL                            2024-05-01T12:00:00.250Z 1.2 high
  {"time":TIME,"input":INPUT,"state":LEVEL}   with --json, keys in this order
TIME is the UTC time of the read. Each card is looked up once, and the inputs are read on
one kept connection. When the service goes away, watch says so on standard error, waits for
it, says when it answers again, looks the cards up again and prints what changed. An input
that answers neither high nor low, or a slot that holds an unknown card, is told on standard
error once while it lasts. SIGINT or SIGTERM ends watch at once with status 0, also in the
middle of a read (with --record, once the exchange under way is over). When the reader of
its standard output goes away (watch ... | head -1), watch ends within one interval, also
while nothing changes, with status 9 and no sentence. A failure of the first read ends it
as input would.)";

// The parser writes into the text fields by reference, so the object must outlive the parse;
// Main's command table holds it. Check then turns the texts into the plan that Run uses.
class WatchCommand : public Command {
 public:
  WatchCommand()
      : Command("watch", "print each input's level, then a line for each change, until stopped") {}

  void AddArguments(CLI::App& command) override {
    // Main has already set the shared footer, so get_footer returns it and the watch text goes in
    // front, an empty line between.
    command.footer(kWatchHelp + std::string("\n\n") + command.get_footer());
    command.add_option("INPUT", names_, "SLOT.INPUT, one or more, for example 1.1 1.2")
        ->required()
        ->type_name("");
    // Bound as text: the parser takes any value, and Check judges it.
    interval_option_ =
        command
            .add_option("--interval", interval_text_,
                        "seconds from one read of the inputs to the next (default 0.2, up to " +
                            std::to_string(kMaxWaitSeconds) + ")")
            ->type_name("SECONDS");
    count_option_ = command
                        .add_option("--count", count_text_,
                                    "end after N changes (default: on SIGINT or SIGTERM)")
                        ->type_name("N");
  }

  // Each input name as the input command's (status 5), --interval as --wait (status 2),
  // --count a whole number from 1 up (status 2).
  void Check(const ToolOptions& tool) override {
    // For "1.2" the slot stored is 1. Names are appended, so a second Check would watch each input
    // twice.
    for (const std::string& name : names_) plan_.inputs.push_back({name, CheckInputName(name)});
    if (interval_option_->count() > 0) {
      plan_.interval_seconds = ParseIntervalSeconds(interval_text_);
    }
    // Left out, the count stays 0, no limit. First levels are not counted: one input with --count
    // 2 prints three lines.
    if (count_option_->count() > 0) plan_.changes = ParseChangeCount(count_text_);
    plan_.json = tool.json;
  }

  ExitStatus Run(const ToolOptions&) override {
    // A signal and a reached count both give success. The other status makes Main return before
    // its own test of standard output, which would print a sentence.
    return Watch(plan_) == WatchEnd::kOutputClosed ? kOutputClosed : kSuccess;
  }

 private:
  std::vector<std::string> names_;
  std::string interval_text_;
  std::string count_text_;
  // Both options belong to the parser's command and are set in AddArguments, which must run before
  // Check reads their counts.
  const CLI::Option* interval_option_ = nullptr;
  const CLI::Option* count_option_ = nullptr;
  WatchPlan plan_;
};

}  // namespace

// The class is local to this file, so other files get one only through here.
std::unique_ptr<Command> MakeWatchCommand() { return std::make_unique<WatchCommand>(); }

}  // namespace vqttool
