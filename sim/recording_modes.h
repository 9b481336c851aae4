// vqt-cli-sim's recording proxy and replay (sim/recorder/), which run in place of
// the simulated service: their options on the program's command line and their run until
// SIGINT or SIGTERM.
#ifndef VQTCLI_SIM_RECORDING_MODES_H
#define VQTCLI_SIM_RECORDING_MODES_H

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "sim/recorder/proxy.h"
#include "sim/recorder/replay.h"

namespace vqtsim {

class RecordingModes {
 public:
  // Adds --proxy, --record, --replace-recording, --replay and --match-first-line to `app`. Every
  // option already on `app` but --help, --version, --socket and --transcript describes the
  // simulated service: recording and replay refuse it, so add these last.
  explicit RecordingModes(CLI::App& app);
  RecordingModes(const RecordingModes&) = delete;
  RecordingModes& operator=(const RecordingModes&) = delete;

  // Once `app` has parsed: whether the proxy or the replay runs instead of the service.
  bool Chosen() const;
  // Listens on `socket_path`, says "listening on PATH" on standard output, and forwards or
  // replays (the replay's transcript to `transcript_path`, "" for none) until SIGINT or
  // SIGTERM: 0 then. 1, after one line "vqt-cli-sim: why" on standard error, when an option
  // does not go with the mode or it cannot start, and when the recording is incomplete (the
  // proxy has said what was lost).
  int Run(const std::string& socket_path, const std::string& transcript_path);

 private:
  // Throws std::runtime_error, with one sentence, for an option that does not go with the
  // mode chosen.
  void CheckOptions() const;

  std::vector<CLI::Option*> service_options_;
  CLI::Option* transcript_option_ = nullptr;
  CLI::Option* proxy_option_ = nullptr;
  CLI::Option* record_option_ = nullptr;
  CLI::Option* replace_option_ = nullptr;
  CLI::Option* replay_option_ = nullptr;
  CLI::Option* match_option_ = nullptr;
  ProxyOptions proxy_;
  ReplayOptions replay_;
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_RECORDING_MODES_H
