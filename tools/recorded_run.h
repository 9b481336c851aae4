// vqtcli --record FILE: the command runs through a recording proxy of the tool's own, the
// simulator's proxy code run in a thread of the tool (sim/recorder/), so that a capture on the
// device needs no second program. The library is reached as always, by its public API: the
// proxy's socket is handed to it in VQT_CLI_SOCKET.
#ifndef VQTCLI_TOOLS_RECORDED_RUN_H
#define VQTCLI_TOOLS_RECORDED_RUN_H

#include <signal.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace vqtsim {
class Proxy;
}

namespace vqttool {

class RecordedRun {
 public:
  // With an empty `recording`, nothing. Otherwise a proxy listens on a socket in a new private
  // folder and forwards to `service` (the socket the library would have used), recording both
  // ways to `recording` (an existing file only with `replace`: sim/recording_file.h);
  // VQT_CLI_SOCKET names the proxy's socket while this lives, and the tool's sentences name
  // `service` (SetServiceBehindProxy, tools/service_path.h). SIGINT and SIGTERM, unless
  // ignored, remove the folder before they end the tool as they would have. Throws
  // std::runtime_error, with one sentence, when the recording or the socket cannot be made.
  RecordedRun(const std::string& recording, const std::string& service, bool replace);
  // End(), unless done.
  ~RecordedRun();
  RecordedRun(const RecordedRun&) = delete;
  RecordedRun& operator=(const RecordedRun&) = delete;

  // Lets the proxy record the last closes (at most a second), stops it, ends the recording,
  // removes the folder, and puts VQT_CLI_SOCKET and the signals back as they were. True when
  // the recording holds every event (and without one); the proxy has said on standard error
  // what was lost otherwise. Once; later calls give the same answer.
  bool End();

 private:
  void RestoreSignals();

  std::string folder_;
  std::optional<std::string> saved_socket_;
  std::unique_ptr<vqtsim::Proxy> proxy_;
  std::thread thread_;
  struct sigaction saved_int_ {};
  struct sigaction saved_term_ {};
  bool ended_ = false;
  bool complete_ = true;
};

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_RECORDED_RUN_H
