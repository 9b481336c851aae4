/*
 * Turns command line options into a ServiceOptions and runs a service. The constructor binds
 * options to members, the parse fills them, and Options then builds the finished value: escapes
 * decoded, device model extended, replies loaded. Serve gets its options from a function called
 * inside its try block, so an exception thrown while building them becomes an error line and a
 * return value of 1. While the service runs, a file-wide pointer lets the signal handler reach it.
 */
#include "sim/command_line.h"

#include <signal.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <iostream>
#include <stdexcept>

#include "sim/device/assignments.h"
#include "sim/escapes.h"
#include "sim/service/replies_file.h"
#include "sim/service/service.h"

namespace vqtsim {
namespace {

// A signal handler is passed no argument of ours, so Serve leaves the service here; null means
// there is nothing to stop.
Service* running_service = nullptr;

extern "C" void StopOnSignal(int) {
  if (running_service != nullptr) running_service->Stop();
}

// No flags are set, SA_RESTART among them, so a blocking call such as read can return with EINTR
// when one of these signals arrives.
void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = StopOnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Adds to the model already in `device`; a key given twice keeps the last value. Text that does
// not parse throws, quoting the argument.
void AddModel(const std::vector<std::string>& cards, const std::vector<std::string>& inputs,
              const std::vector<std::string>& outputs, DeviceConfig& device) {
  for (const std::string& card : cards) {
    auto assignment = SplitAssignment(card);
    auto slot = assignment ? ParseInt(assignment->first) : std::nullopt;
    // `slot` is empty whenever `assignment` is, so the test of `second` is reached only with both
    // present.
    if (!slot || assignment->second.empty()) {
      throw std::runtime_error("--card takes SLOT=TYPE, not '" + card + "'");
    }
    device.cards[*slot] = assignment->second;
  }
  for (const std::string& input : inputs) {
    auto assignment = SplitAssignment(input);
    auto name = assignment ? ParseInputName(assignment->first) : std::nullopt;
    if (!name || !IsInputLevel(assignment->second)) {
      throw std::runtime_error("--input takes SLOT.INPUT=high|low, not '" + input + "'");
    }
    device.inputs[*name] = assignment->second;
  }
  for (const std::string& output : outputs) {
    auto assignment = SplitAssignment(output);
    if (!assignment || assignment->first.empty() || !IsOutputState(assignment->second)) {
      throw std::runtime_error("--output takes NAME=open|close, not '" + output + "'");
    }
    device.outputs[assignment->first] = assignment->second;
  }
}

// Blocks of 128 KiB and more straight from the system, and back to it when freed, so that the
// process's memory follows what the service counts. glibc otherwise raises this threshold
// after the first such block is freed, and then serves large blocks from its heap, where
// those freed between others stay with the process.
void KeepLargeBlocksApart() {
#if defined(__GLIBC__)
  // Setting the threshold explicitly also turns off glibc's own adjusting of it, so it stays at
  // 131072 bytes.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace

// CLI11 keeps references to the members bound here and writes them during the parse, so this
// object must stay alive and in place until then.
CommandLine::CommandLine(CLI::App& app) {
  app.add_option("--socket", options_.socket_path, "Socket path to listen on")
      ->type_name("PATH")
      ->capture_default_str();
  // The default is shown escaped, so control characters in it stay readable in the help; Options
  // decodes the value with Unescape.
  app.add_option("--greeting", options_.greeting, "Text written on connect, before the prompt")
      ->default_str(Escape(options_.greeting));
  app.add_option("--prompt", options_.prompt, "Prompt written after every answer")
      ->default_str(Escape(options_.prompt));
  app.add_option("--transcript", options_.transcript_path, "Record connections and lines here")
      ->type_name("FILE");
  app.add_option("--outbox", options_.outbox_path, "Append submitted messages here")
      ->type_name("FILE");
  app.add_option("--replies", replies_path_, "Fixed replies to exact lines (JSON Lines)")
      ->type_name("FILE");
  // A reference, so that the options below bind to the member itself and not to a copy.
  auto& faults = options_.faults;
  app.add_flag("--no-prompt", faults.no_prompt, "Fault: never write the prompt");
  app.add_flag("--split-prompt", faults.split_prompt, "Fault: write the prompt in two halves");
  app.add_option("--split-pause", faults.split_pause_ms, "Pause between the halves, in ms")
      ->capture_default_str()
      ->type_name("MS")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--after-prompt", faults.after_prompt, "Fault: bytes written behind each prompt");
  app.add_flag("--silent", faults.silent, "Fault: write nothing at all");
  app.add_option("--close-after", faults.close_after_lines,
                 "Fault: close a connection once it has sent N lines, the last unanswered")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--delay", faults.delay_ms, "Fault: wait MS before each answer")
      ->type_name("MS")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--late", faults.late_ms,
                 "Fault: wait MS before answering a command line (the empty line at once)")
      ->type_name("MS")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--silent-empty-line", faults.unanswered_empty_line,
               "Fault: answer the empty line with nothing, so no prompt can be learnt");
  app.add_option("--flood", faults.flood_bytes,
                 "Fault: write N bytes without pause before each answer to a command line")
      ->type_name("N");
  app.add_option("--greeting-pause", faults.greeting_pauses,
                 "Fault: stop --greeting-pause-ms after this many bytes of the greeting and its "
                 "prompt (repeatable)")
      ->type_name("OFFSET");
  app.add_option("--greeting-pause-ms", faults.greeting_pause_ms,
                 "Length of each --greeting-pause, in ms")
      ->capture_default_str()
      ->type_name("MS")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--late-greeting", faults.late_greeting_ms,
                 "Fault: greet only MS after the accept; lines sent meanwhile wait behind it")
      ->type_name("MS")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--pieces", faults.write_in_pieces,
               "Fault: write each line's text, its line feed and the prompt apart");
  app.add_option("--piece-pause", faults.piece_pause_ms, "Pause between the pieces, in ms")
      ->capture_default_str()
      ->type_name("MS")
      ->check(CLI::NonNegativeNumber);
  // These three are kept as raw text. AddModel parses them only when Options is called, so a
  // malformed one surfaces there and not in the parse.
  app.add_option("--card", cards_, "SLOT=TYPE (repeatable)");
  app.add_option("--input", inputs_, "SLOT.INPUT=high|low (repeatable)");
  app.add_option("--output", outputs_, "NAME=open|close (repeatable)");
  app.add_option("--reset-downtime", options_.device.reset_downtime_ms,
                 "Time away after a reset, in ms")
      ->type_name("MS")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--empty", empty_, "Start from a device with no card, input or output");
}

ServiceOptions CommandLine::Options() const {
  // Works on a copy: decoding in place would unescape the texts again on a second call.
  ServiceOptions options = options_;
  options.greeting = Unescape(options.greeting);
  options.prompt = Unescape(options.prompt);
  options.faults.after_prompt = Unescape(options.faults.after_prompt);
  AddModel(cards_, inputs_, outputs_, options.device);
  if (!replies_path_.empty()) options.replies = LoadReplies(replies_path_);
  return options;
}

int Serve(const std::string& program, const std::function<ServiceOptions()>& options) {
  KeepLargeBlocksApart();
  try {
    Service service(options(), nullptr);
    // The pointer is set before the handlers are installed, so a signal they catch from then on
    // finds the service.
    running_service = &service;
    InstallStopHandlers();
    // std::endl flushes, so a program reading this through a pipe sees the line without waiting
    // for a full buffer.
    std::cout << "listening on " << service.path() << std::endl;
    service.Run();
    // Cleared before the block ends and destroys the service, so a signal after Run has returned
    // finds null.
    running_service = nullptr;
  } catch (const std::exception& error) {
    std::cerr << program << ": " << error.what() << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace vqtsim
