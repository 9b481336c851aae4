#include "sim/recording_modes.h"

#include <signal.h>

#include <iostream>
#include <stdexcept>

#include "sim/service_options.h"

namespace vqtsim {
namespace {

static_assert(kProxyReadBytes == 65536 && kMaxConnections == 1024 &&
                  kMaxUnwrittenRecordingBytes == 8388608 &&
                  kRecordingDrainBound == std::chrono::milliseconds(500) &&
                  kFirstConnectRetry == std::chrono::milliseconds(10) &&
                  kLongestConnectRetry == std::chrono::milliseconds(500) &&
                  kConnectRetriesFor == std::chrono::seconds(5),
              "the help text states the proxy's limits");
static_assert(kMaxRecordingFileBytes == std::size_t{128} << 20 &&
                  kMaxRecordingLineBytes == std::size_t{16} << 20 &&
                  kMaxReplayDelayMicros == 3600000000 &&
                  kMaxLoadedRecordingBytes == std::size_t{128} << 20 &&
                  kMaxHeldBytes == std::size_t{80} << 20 && kMaxConnections == 1024 &&
                  kMaxReplayMemoryBytes == std::size_t{256} << 20,
              "the help text states the replay's limits");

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
    "                             {\"recording\": ..., \"broke_off\": TIME, \"reason\", \"events\",\n"
    "                             \"lost\"}. On SIGINT or SIGTERM the file gets at most 500 ms to\n"
    "                             take what waits; exit status 1 when the recording is incomplete.\n"
    "  --replace-recording        with --record: replace FILE if it is there\n"
    "  --replay FILE              serve a recording: each connection gets the recorded service\n"
    "                             bytes with their recorded delays as its recorded lines arrive;\n"
    "                             connections in the order recorded, or with --match-first-line\n"
    "                             the first unused one whose first line other than the empty\n"
    "                             line is the client's. A line other than the recording's is\n"
    "                             answered \"";
// ... kReplayMismatchReply, then:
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

// What runs, for the stop handler.
Proxy* running_proxy = nullptr;
Replay* running_replay = nullptr;

extern "C" void StopRecordingModeOnSignal(int) {
  if (running_proxy != nullptr) running_proxy->Stop();
  if (running_replay != nullptr) running_replay->Stop();
}

template <class Mode>
void Serve(Mode& mode, Mode*& running) {
  running = &mode;
  struct sigaction action {};
  action.sa_handler = StopRecordingModeOnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::cout << "listening on " << mode.path() << std::endl;
  mode.Run();
  running = nullptr;
}

}  // namespace

std::string RecordingModesHelp() {
  return std::string(kRecordingHelp) + kReplayMismatchReply + kReplayHelpEnd;
}

RecordingModes::RecordingModes(CLI::App& app) {
  for (CLI::Option* option : app.get_options()) {
    const std::string name = option->get_name();
    if (name == "--transcript") transcript_option_ = option;
    if (name != "--help" && name != "--version" && name != "--socket" && name != "--transcript") {
      service_options_.push_back(option);
    }
  }
  proxy_option_ =
      app.add_option("--proxy", proxy_.target_path,
                     "Forward each connection to the service at TARGET instead of serving it")
          ->type_name("TARGET");
  record_option_ =
      app.add_option("--record", proxy_.recording_path, "With --proxy: record both ways here")
          ->type_name("FILE");
  replace_option_ = app.add_flag("--replace-recording", proxy_.replace_recording,
                                 "With --record: replace FILE if it is there");
  replay_option_ =
      app.add_option("--replay", replay_.recording_path, "Serve a recording made with --record")
          ->type_name("FILE");
  match_option_ = app.add_flag(
      "--match-first-line", replay_.match_first_line,
      "With --replay: match each connection to a recorded one by its first command line");
}

bool RecordingModes::Chosen() const {
  // Any of their options: a --record or --match-first-line without its mode is refused by
  // the run, not ignored by the service.
  return proxy_option_->count() > 0 || record_option_->count() > 0 || replay_option_->count() > 0 ||
         match_option_->count() > 0 || replace_option_->count() > 0;
}

void RecordingModes::CheckOptions() const {
  const bool proxy = proxy_option_->count() > 0;
  const bool replay = replay_option_->count() > 0;
  const auto refuse = [](const std::string& sentence) { throw std::runtime_error(sentence); };
  if (proxy && replay) refuse("--proxy and --replay do not go together");
  if (record_option_->count() > 0 && !proxy) refuse("--record goes with --proxy");
  if (replace_option_->count() > 0 && record_option_->count() == 0) {
    refuse("--replace-recording goes with --record");
  }
  if (match_option_->count() > 0 && !replay) refuse("--match-first-line goes with --replay");
  if (proxy && transcript_option_ != nullptr && transcript_option_->count() > 0) {
    refuse("--transcript does not go with --proxy: the recording holds all");
  }
  for (const CLI::Option* option : service_options_) {
    if (option->count() > 0) {
      refuse(option->get_name() + " does not go with " + (proxy ? "--proxy" : "--replay"));
    }
  }
}

int RecordingModes::Run(const std::string& socket_path, const std::string& transcript_path) {
  try {
    CheckOptions();
    if (proxy_option_->count() > 0) {
      proxy_.socket_path = socket_path;
      Proxy forwarder(proxy_);
      Serve(forwarder, running_proxy);
      // The writer has said what was lost.
      if (!forwarder.FinishRecording()) return 1;
    } else {
      replay_.socket_path = socket_path;
      replay_.transcript_path = transcript_path;
      Replay server(replay_);
      Serve(server, running_replay);
    }
  } catch (const std::exception& error) {
    std::cerr << "vqt-cli-sim: " << error.what() << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace vqtsim
