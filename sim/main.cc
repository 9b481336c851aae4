// vqt-cli-sim: the stand-in for the device's CLI service, for host development off the device.
#include <CLI/CLI.hpp>
#include <string>

#include "sim/command_line.h"
#include "sim/control_commands.h"
#include "sim/recording_modes.h"
#include "sim/replies_file.h"
#include "sim/sample_device.h"
#include "sim/service_options.h"

namespace {

static_assert(vqtsim::kMaxLineBytes == 1048576 &&
                  vqtsim::kMaxUnreadOutputBytes == std::size_t{64} << 20 &&
                  vqtsim::kMaxHeldBytes == std::size_t{80} << 20 &&
                  vqtsim::kMaxConnections == 1024 && vqtsim::kMaxLinesPerRound == 16 &&
                  vqtsim::kMaxHeldBytes / vqtsim::kMaxConnections == 80 * 1024 &&
                  vqtsim::kMaxServiceMemoryBytes == std::size_t{128} << 20 &&
                  vqtsim::kMaxMessageBytes == 1048576 &&
                  vqtsim::kMaxOutboxBytes == std::size_t{4} << 20 &&
                  vqtsim::kMaxDeviceConfigBytes == std::size_t{1} << 20,
              "the help text states the limits");
static_assert(vqtsim::kMaxRepliesFileBytes == std::size_t{32} << 20 &&
                  vqtsim::kMaxRepliesLineBytes == std::size_t{16} << 20,
              "the help text states the replies file's limits");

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
    "Submitted e-mail and SMS go to the outbox (--outbox FILE: one JSON object per line).\n"
    "Replies file (--replies FILE): JSON Lines of {\"line\": \"...\", \"reply\": \"...\"};\n"
    "such a line is answered with that reply, whatever the device would say.\n"
    "Transcript (--transcript FILE): JSON Lines of {\"time\", \"connection\", \"event\"\n"
    "(connect, line, drop, disconnect), \"line\", \"reason\"}.\n"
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
    "with a \"reason\".\n"
    "Fairness: each round of the service takes at most 16 lines from each connection, so a\n"
    "client's line waits behind at most 16 lines of every other client, however fast they\n"
    "send: with 200 clients flooding empty lines, behind at most 3200.\n"
    "Faults of the greeting and of the writes: --greeting-pause OFFSET stops the greeting and\n"
    "its prompt after OFFSET bytes for --greeting-pause-ms (a paused service); --late-greeting\n"
    "MS greets only MS after the accept (a CLI started per connection); --pieces writes each\n"
    "line's text, its line feed and the prompt apart, --piece-pause MS between them (a program\n"
    "that prints line by line). Lines that come meanwhile are answered behind, in order.\n"
    "A replies file is read when it is a regular file of at most 33554432 bytes (32 MiB), each\n"
    "line at most 16777216 (16 MiB).\n\n";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(kDescription, "vqt-cli-sim");
  app.footer(std::string(kFooter) + vqtsim::RecordingModesHelp() + vqtsim::kSampleDeviceHelp +
             "\n" + vqtsim::kControlCommandsHelp);
  app.set_version_flag("--version", std::string("vqt-cli-sim ") + VQT_CLI_SIM_VERSION);
  vqtsim::CommandLine command_line(app);
  // After every option of the simulated service: recording and replay refuse those.
  vqtsim::RecordingModes recording_modes(app);
  CLI11_PARSE(app, argc, argv);
  if (recording_modes.Chosen()) {
    return recording_modes.Run(command_line.socket_path(), command_line.transcript_path());
  }
  return vqtsim::Serve("vqt-cli-sim", [&] {
    vqtsim::ServiceOptions options = command_line.Options();
    // Without a device option the device is the sample one; with any (or --empty), it starts
    // empty, as the test programs' service always does.
    if (command_line.WantsSampleDevice()) {
      const vqtsim::DeviceConfig sample = vqtsim::SampleDevice();
      options.device.cards = sample.cards;
      options.device.inputs = sample.inputs;
      options.device.outputs = sample.outputs;
    }
    return options;
  });
}
