// vqt-cli-sim: the stand-in for the device's CLI service, for host development off the device.
#include <signal.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/assignments.h"
#include "sim/control_commands.h"
#include "sim/escapes.h"
#include "sim/recording_modes.h"
#include "sim/replies_file.h"
#include "sim/sample_device.h"
#include "sim/service.h"
#include "sim/service_options.h"

namespace {

static_assert(vqtsim::kMaxLineBytes == 1048576 &&
                  vqtsim::kMaxUnreadOutputBytes == std::size_t{64} << 20 &&
                  vqtsim::kMaxHeldBytes == std::size_t{80} << 20 &&
                  vqtsim::kMaxConnections == 1024 &&
                  vqtsim::kMaxHeldBytes / vqtsim::kMaxConnections == 80 * 1024 &&
                  vqtsim::kMaxServiceMemoryBytes == std::size_t{128} << 20 &&
                  vqtsim::kMaxMessageBytes == 1048576 &&
                  vqtsim::kMaxOutboxBytes == std::size_t{4} << 20 &&
                  vqtsim::kMaxDeviceConfigBytes == std::size_t{1} << 20,
              "the help text states the limits");

const char kDescription[] =
    "Stand-in for the device's CLI service: a simulated device behind the CLI line protocol,\n"
    "on a UNIX stream socket. Point the library at it with VQT_CLI_SOCKET=PATH.";

const char kFooter[] =
    "The device (all model options repeatable):\n"
    "  --card SLOT=TYPE           a card in a slot; K7ETH, K7LTE and K7SER are known to the\n"
    "                             library as ethernet, lte and sio; any other text simulates\n"
    "                             an unknown card. Empty slots answer an error.\n"
    "  --input SLOT.INPUT=LEVEL   an input (high or low), read as status.<board><slot>.input_<n>\n"
    "  --output NAME=STATE        an output (open or close), switched by help.debug.output.*\n"
    "  --reset-downtime MS        after administration.reset.reset, drop every connection and\n"
    "                             accept none for MS milliseconds\n"
    "  --empty                    no card, input or output: the device before any option\n"
    "Submitted e-mail and SMS go to the outbox (--outbox FILE: one JSON object per line).\n"
    "Replies file (--replies FILE): JSON Lines of {\"line\": \"...\", \"reply\": \"...\"};\n"
    "such a line is answered with that reply, whatever the device would say.\n"
    "Transcript (--transcript FILE): JSON Lines of {\"time\", \"connection\", \"event\"\n"
    "(connect, line, drop, disconnect; mismatch in a replay), \"line\", \"reason\"}.\n"
    "Texts of --greeting, --prompt and --after-prompt take \\n, \\r, \\t, \\\\, \\0, \\xHH.\n"
    "Limits: a line holds at most 1048576 bytes (1 MiB) before its line feed; a longer one is\n"
    "answered \"Error: line too long (over 1048576 bytes); closing the connection\" and the\n"
    "connection is dropped. A client that leaves more than 64 MiB of answers unread is\n"
    "dropped. All connections together hold at most 80 MiB (unfinished lines, unread answers\n"
    "and half-given messages, as allocated); beyond it the connection that holds the most is\n"
    "dropped, so a client holding less than 80 KiB never is. At most 1024 connections are\n"
    "served at once; one more is dropped as soon as it is accepted. A message text holds at\n"
    "most 1048576 bytes (a longer one is refused at its end marker), the outbox keeps its\n"
    "newest messages within 4 MiB of listing, and a sim.* change that would take the cards,\n"
    "inputs and outputs over 1 MiB is refused. So the service stays under 128 MiB of\n"
    "memory, whatever its clients do. Out of file descriptors, new connections wait in the\n"
    "backlog until one closes. Every drop is recorded in the transcript as a \"drop\" event\n"
    "with a \"reason\".\n\n";

vqtsim::Service* running_service = nullptr;

extern "C" void StopOnSignal(int) {
  if (running_service != nullptr) running_service->Stop();
}

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = StopOnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

struct ModelOptions {
  std::vector<std::string> cards, inputs, outputs;
  bool empty = false;
};

// Without a device option the device is the sample one; with any, it starts empty.
void AddDefaultDevice(const ModelOptions& model, vqtsim::DeviceConfig& device) {
  if (model.empty || !model.cards.empty() || !model.inputs.empty() || !model.outputs.empty()) {
    return;
  }
  const vqtsim::DeviceConfig sample = vqtsim::SampleDevice();
  device.cards = sample.cards;
  device.inputs = sample.inputs;
  device.outputs = sample.outputs;
}

void AddModel(const ModelOptions& model, vqtsim::DeviceConfig& device) {
  for (const std::string& card : model.cards) {
    auto assignment = vqtsim::SplitAssignment(card);
    auto slot = assignment ? vqtsim::ParseInt(assignment->first) : std::nullopt;
    if (!slot || assignment->second.empty()) {
      throw std::runtime_error("--card takes SLOT=TYPE, not '" + card + "'");
    }
    device.cards[*slot] = assignment->second;
  }
  for (const std::string& input : model.inputs) {
    auto assignment = vqtsim::SplitAssignment(input);
    auto name = assignment ? vqtsim::ParseInputName(assignment->first) : std::nullopt;
    if (!name || !vqtsim::IsInputLevel(assignment->second)) {
      throw std::runtime_error("--input takes SLOT.INPUT=high|low, not '" + input + "'");
    }
    device.inputs[*name] = assignment->second;
  }
  for (const std::string& output : model.outputs) {
    auto assignment = vqtsim::SplitAssignment(output);
    if (!assignment || assignment->first.empty() || !vqtsim::IsOutputState(assignment->second)) {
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
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  vqtsim::ServiceOptions options;
  ModelOptions model;
  std::string replies_path;

  CLI::App app(kDescription, "vqt-cli-sim");
  app.footer(std::string(kFooter) + vqtsim::RecordingModesHelp() + vqtsim::kSampleDeviceHelp +
             "\n" + vqtsim::kControlCommandsHelp);
  app.set_version_flag("--version", std::string("vqt-cli-sim ") + VQT_CLI_SIM_VERSION);
  app.add_option("--socket", options.socket_path, "Socket path to listen on")
      ->type_name("PATH")
      ->capture_default_str();
  app.add_option("--greeting", options.greeting, "Text written on connect, before the prompt")
      ->default_str("Device CLI ready.\\n");
  app.add_option("--prompt", options.prompt, "Prompt written after every answer")
      ->default_str("\\ncli> ");
  app.add_option("--transcript", options.transcript_path, "Record connections and lines here")
      ->type_name("FILE");
  app.add_option("--outbox", options.outbox_path, "Append submitted messages here")
      ->type_name("FILE");
  app.add_option("--replies", replies_path, "Fixed replies to exact lines (JSON Lines)")
      ->type_name("FILE");
  auto& faults = options.faults;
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
  app.add_option("--card", model.cards, "SLOT=TYPE (repeatable)");
  app.add_option("--input", model.inputs, "SLOT.INPUT=high|low (repeatable)");
  app.add_option("--output", model.outputs, "NAME=open|close (repeatable)");
  app.add_option("--reset-downtime", options.device.reset_downtime_ms,
                 "Time away after a reset, in ms")
      ->type_name("MS")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--empty", model.empty, "Start from a device with no card, input or output");
  // After every option of the simulated service: recording and replay refuse those.
  vqtsim::RecordingModes recording_modes(app);
  CLI11_PARSE(app, argc, argv);
  if (recording_modes.Chosen()) {
    return recording_modes.Run(options.socket_path, options.transcript_path);
  }
  KeepLargeBlocksApart();

  try {
    options.greeting = vqtsim::Unescape(options.greeting);
    options.prompt = vqtsim::Unescape(options.prompt);
    faults.after_prompt = vqtsim::Unescape(faults.after_prompt);
    AddDefaultDevice(model, options.device);
    AddModel(model, options.device);
    if (!replies_path.empty()) options.replies = vqtsim::LoadReplies(replies_path);

    vqtsim::Service service(options, nullptr);
    running_service = &service;
    InstallStopHandlers();
    std::cout << "listening on " << service.path() << std::endl;
    service.Run();
    running_service = nullptr;
  } catch (const std::exception& error) {
    std::cerr << "vqt-cli-sim: " << error.what() << std::endl;
    return 1;
  }
  return 0;
}
