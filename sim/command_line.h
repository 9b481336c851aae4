// The command line of vqt-cli-sim, shared with the test programs built on the same service so
// that both take a service's options in the same words.
#ifndef VQTCLI_SIM_COMMAND_LINE_H
#define VQTCLI_SIM_COMMAND_LINE_H

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "sim/service/service_options.h"

namespace vqtsim {

class CommandLine {
 public:
  // Adds every option of vqt-cli-sim to `app`.
  explicit CommandLine(CLI::App& app);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Once `app` has parsed: the service's options, texts unescaped, the device and the replies
  // file read. Throws std::runtime_error, with one sentence, on a malformed model option or an
  // unreadable replies file.
  ServiceOptions Options() const;
  // Once `app` has parsed: the socket path and the transcript file as given.
  const std::string& socket_path() const { return options_.socket_path; }
  const std::string& transcript_path() const { return options_.transcript_path; }
  // Whether no device option (--card, --input, --output, --empty) was given.
  bool WantsSampleDevice() const {
    return !empty_ && cards_.empty() && inputs_.empty() && outputs_.empty();
  }

 private:
  ServiceOptions options_;
  std::vector<std::string> cards_, inputs_, outputs_;
  std::string replies_path_;
  bool empty_ = false;
};

// Keeps the process's memory close to what the service counts (large blocks go back to the
// system when freed), listens, says "listening on PATH" on standard output, and serves until
// SIGINT or SIGTERM:
// 0 then. 1, after one line "PROGRAM: why" on standard error, when `options` throws or the
// service cannot start.
int Serve(const std::string& program, const std::function<ServiceOptions()>& options);

}  // namespace vqtsim

#endif  // VQTCLI_SIM_COMMAND_LINE_H
