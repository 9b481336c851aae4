// vqt-cli-sim: the stand-in for the device's CLI service, for host development off the device.
#include <CLI/CLI.hpp>
#include <chrono>
#include <string>

#include "sim/command_line.h"
#include "sim/device/control_commands.h"
#include "sim/device/sample_device.h"
#include "sim/loop/server_limits.h"
#include "sim/recorder/recording_reader.h"
#include "sim/recording_modes.h"
#include "sim/service/replies_file.h"
#include "sim/service/service_options.h"

namespace {

// Ties the numbers written out in kFooter to the constants: changing a limit stops the build here
// until someone has looked at the text. The assertion cannot read the text, so both must be edited
// together. The division backs the promise to small clients: 80 MiB over 1024 connections is 81920
// bytes, or 80 KiB, each. Once the total is above 80 MiB, the largest holder is therefore above 80
// KiB, and a client below that is not the one dropped.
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
// The same guard for the last sentence of kFooter, which spells these out as 33554432 (32 << 20)
// and 16777216 (16 << 20) bytes.
static_assert(vqtsim::kMaxRepliesFileBytes == std::size_t{32} << 20 &&
                  vqtsim::kMaxRepliesLineBytes == std::size_t{16} << 20,
              "the help text states the replies file's limits");

// The help's section on recording and replay, which follows kFooter's.
static_assert(vqtsim::kProxyReadBytes == 65536 && vqtsim::kMaxConnections == 1024 &&
                  vqtsim::kMaxUnwrittenRecordingBytes == 8388608 &&
                  vqtsim::kRecordingDrainBound == std::chrono::milliseconds(500) &&
                  vqtsim::kFirstConnectRetry == std::chrono::milliseconds(10) &&
                  vqtsim::kLongestConnectRetry == std::chrono::milliseconds(500) &&
                  vqtsim::kConnectRetriesFor == std::chrono::seconds(5),
              "the help text states the proxy's limits");
// Guards the numbers in kReplayHelpEnd, such as 134217728 for 128 << 20, and 3600000000
// microseconds, which are 3600 seconds. The limits on held bytes and connections are checked again
// although kFooter's assertion has them, because the replay text states them too and has to change
// along with them.
static_assert(vqtsim::kMaxRecordingFileBytes == std::size_t{128} << 20 &&
                  vqtsim::kMaxRecordingLineBytes == std::size_t{16} << 20 &&
                  vqtsim::kMaxReplayDelayMicros == 3600000000 &&
                  vqtsim::kMaxLoadedRecordingBytes == std::size_t{128} << 20 &&
                  vqtsim::kMaxHeldBytes == std::size_t{80} << 20 &&
                  vqtsim::kMaxConnections == 1024 &&
                  vqtsim::kMaxReplayMemoryBytes == std::size_t{256} << 20,
              "the help text states the replay's limits");

// Ends in the middle of a sentence, just after an opening quote: main appends
// kReplayMismatchReply, and kReplayHelpEnd then closes the quote, so the three must stay together
// in that order. The help thus shows the very reply the constant holds. The retry sentence
// describes waits of 10, 20, 40, 80, 160 and 320 ms, then 500 ms each. The limit of 5 s is checked
// only after a failed attempt, so with instant attempts those at 630, 1130 and so on to 4630 ms
// still wait again, and the one at 5130 ms gives up.
const char kRecordingHelp[] =
    "Recording and replay (no device, fault or text option goes with them):\n"
    "  --proxy TARGET --record FILE  listen on --socket as usual and forward each connection\n"
    "                             to the service at TARGET (on the device\n"
    "                             /devices/cli_no_auth/cli.socket), recording every byte both\n"
    "                             ways in FILE as JSON Lines: a \"connect\", then \"data\"\n"
    "                             (one read, \"from\" client or service, in \"data\" when\n"
    "                             UTF-8, else in \"hex\"), \"shutdown\" and \"close\" events of\n"
    "                             each \"connection\", \"us\" microseconds after its connect.\n"
    "                             Each read is forwarded at once; a side is\n"
    "                             not read while the other has not taken its last read (at most\n"
    "                             65536 bytes held per direction; at most 1024 connections at\n"
    "                             once, one more closed at once; a target whose listen queue\n"
    "                             is full is tried again after 10 ms, each wait twice the last\n"
    "                             up to 500 ms, for 5 s, then the client is closed). A recording\n"
    "                             holds every command, message body and recipient.\n"
    "                             FILE is made new with mode 0600: never through a symbolic\n"
    "                             link, never anything but a regular file, and an existing file\n"
    "                             only with --replace-recording (replaced whole, by a rename).\n"
    "                             The file is written by a thread of its own, so forwarding never\n"
    "                             waits for it. At most 8388608 bytes (8 MiB) of the recording\n"
    "                             wait for the file; beyond that, or when a write fails (a full\n"
    "                             disk), the recording breaks off there: that is said at once on\n"
    "                             standard error, the forwarding goes on, later events are\n"
    "                             counted, and the file ends with its last whole line and a line\n"
    "                             {\"recording\": ..., \"broke_off\": TIME, \"reason\", "
    "\"events\",\n"
    "                             \"lost\"}. On SIGINT or SIGTERM the file gets at most 500 ms to\n"
    "                             take what waits; exit status 1 when the recording is "
    "incomplete.\n"
    "  --replace-recording        with --record: replace FILE if it is there\n"
    "  --replay FILE              serve a recording: each connection gets the recorded service\n"
    "                             bytes with their recorded delays as its recorded lines arrive;\n"
    "                             connections in the order recorded, or with --match-first-line\n"
    "                             the first unused one whose first line other than the empty\n"
    "                             line is the client's. A line other than the recording's is\n"
    "                             answered \"";
// ... vqtsim::kReplayMismatchReply, then:
const char kReplayHelpEnd[] =
    "LINE\"\n"
    "                             and the connection is closed; --transcript records it as a\n"
    "                             \"mismatch\" (with \"reason\", \"line\" and \"expected\").\n"
    "Replay limits: FILE must be a regular file of at most 134217728 bytes (128 MiB), each\n"
    "line at most 16777216 (16 MiB), each recorded delay before the service's next step at\n"
    "most 3600000000 us (an hour), and the recording as loaded at most 128 MiB; beyond any of\n"
    "them, or on a read error or out of memory, the replay does not start and says which file\n"
    "and line. The recorded bytes are held once for every connection that replays them. A\n"
    "client's bytes are read only while none of its lines waits to be taken: a client that\n"
    "sends while a delay or an unread greeting holds its connection waits in its socket. All\n"
    "connections together hold at most 80 MiB (beyond it, the one that holds the most is\n"
    "dropped); at most 1024 are served at once, one more is dropped at once (each a \"drop\"\n"
    "in the transcript, with its \"reason\"). So the replay stays under 256 MiB of memory.\n"
    "Out of file descriptors, new connections wait in the backlog until one closes.\n\n";

// Shown by CLI11 at the head of the help. It has no line feed at its end, unlike kFooter, which
// ends in an empty line because main puts more text right behind it.
const char kDescription[] =
    "Stand-in for the device's CLI service: a simulated device behind the CLI line protocol,\n"
    "on a UNIX stream socket. Point the library at it with VQT_CLI_SOCKET=PATH.";

// The first part of the help's footer. Doubled backslashes print as single ones, so the list of
// escapes reaches the reader as \n, \r and so on. The assertions above cover the limits, but not
// what is worked out from them or quoted: the 3200 lines are 200 clients times 16 lines a round,
// and the answer to a line that is too long is written out by hand. Such text has to be adjusted
// here whenever the behaviour it describes changes.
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

// Works in three steps: every option is registered on app, the arguments are parsed, and then
// exactly one of two ways is taken, a recording mode or the simulated service. Whichever runs
// supplies the exit status.
int main(int argc, char** argv) {
  // Declared before the two objects built on it, and so destroyed after them.
  CLI::App app(kDescription, "vqt-cli-sim");
  // The leading std::string makes each + a string concatenation; two plain character arrays cannot
  // be added. The order matters as well: kRecordingHelp, the mismatch reply and kReplayHelpEnd
  // together form one sentence.
  app.footer(std::string(kFooter) + kRecordingHelp + vqtsim::kReplayMismatchReply + kReplayHelpEnd +
             vqtsim::kSampleDeviceHelp + "\n" + vqtsim::kControlCommandsHelp);
  // CLI11 handles --version during the parse: it prints this text and ends with status 0, so
  // neither a socket nor a file is touched.
  app.set_version_flag("--version", std::string("vqt-cli-sim ") + VQT_CLI_SIM_VERSION);
  // Has to exist before the parse, so that its options are known by then; its values are asked for
  // only afterwards.
  vqtsim::CommandLine command_line(app);
  // After every option of the simulated service: recording and replay refuse those.
  vqtsim::RecordingModes recording_modes(app);
  // The macro catches CLI11's parse errors and returns from main with the status of app.exit: 0
  // for --help and --version, another value for a wrong argument. Code below this line therefore
  // runs only after a successful parse.
  CLI11_PARSE(app, argc, argv);
  // Decided before Serve is reached, so a recording mode never starts the simulated service. Of
  // the service's command line, only the socket path and the transcript path are handed on.
  if (recording_modes.Chosen()) {
    return recording_modes.Run(command_line.socket_path(), command_line.transcript_path());
  }
  // Serve receives a function that builds the options, not the finished options. An exception from
  // Options() or SampleDevice() is thus raised inside Serve's call rather than before it. The
  // lambda captures by reference, which holds because command_line lives until main returns; it
  // must not be kept beyond that.
  return vqtsim::Serve("vqt-cli-sim", [&] {
    // A local object, so that the sample device can be filled in below before the options are
    // returned.
    vqtsim::ServiceOptions options = command_line.Options();
    // Without a device option the device is the sample one; with any (or --empty), it starts
    // empty, as the test programs' service always does.
    if (command_line.WantsSampleDevice()) {
      // Only the cards, inputs and outputs are taken from the sample. Whatever else options.device
      // holds stays as the command line set it; assigning the sample as a whole could lose that.
      const vqtsim::DeviceConfig sample = vqtsim::SampleDevice();
      // These three assignments replace what was there and do not merge with it, which fits
      // because WantsSampleDevice() is true only when no card, input or output was asked for.
      options.device.cards = sample.cards;
      options.device.inputs = sample.inputs;
      options.device.outputs = sample.outputs;
    }
    // When the sample is not wanted, the options go back just as Options() gave them.
    return options;
  });
}
