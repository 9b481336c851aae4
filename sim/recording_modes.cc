/*
 * Adds the proxy and replay options to the command line, checks that those given fit together, and
 * runs the chosen mode until a signal stops it. The constructor must run after the other options
 * are added and before parsing; Chosen and Run read the counts that parsing leaves. Run checks the
 * options, builds the proxy or the replay and hands it to Serve, which blocks. The signal handler
 * reaches the running object through two file-level pointers, since a handler is passed no context
 * of its own.
 */
#include "sim/recording_modes.h"

#include <signal.h>

#include <iostream>
#include <stdexcept>

namespace vqtsim {
namespace {

// What runs, for the stop handler.
Proxy* running_proxy = nullptr;
Replay* running_replay = nullptr;

// SIGINT and SIGTERM both land here. The pointer of the mode that is not running stays null, so
// only the running one is stopped.
extern "C" void StopRecordingModeOnSignal(int) {
  if (running_proxy != nullptr) running_proxy->Stop();
  if (running_replay != nullptr) running_replay->Stop();
}

// The pointer is set before the handlers are installed, so a signal that comes at once finds
// something to stop. The handlers stay installed afterwards; with the pointer null again they do
// nothing.
template <class Mode>
void Serve(Mode& mode, Mode*& running) {
  running = &mode;
  struct sigaction action {};
  action.sa_handler = StopRecordingModeOnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Printed and flushed once the handlers are in place, so a program that waits for this line can
  // send its signal straight away.
  std::cout << "listening on " << mode.path() << std::endl;
  mode.Run();
  running = nullptr;
}

}  // namespace

RecordingModes::RecordingModes(CLI::App& app) {
  // This loop must come before the add_option calls below, or the modes' own options would be
  // listed as options of the service and refused.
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

// Stops at the first conflict found. The order matters: once the checks on --record,
// --replace-recording and --match-first-line have passed, any option that makes Chosen true
// implies --proxy or --replay, so the last message can name the mode by testing --proxy alone.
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
  // The pointer is null when the program had no --transcript option at construction.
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
