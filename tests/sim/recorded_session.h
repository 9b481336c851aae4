// One host session recorded through vqt-cli-sim --proxy in front of vqt-cli-sim, and replayed
// by vqt-cli-sim --replay: each run a program of its own, as on the device and the
// workstation. What the services saw comes from their transcripts.
#ifndef VQTCLI_TESTS_SIM_RECORDED_SESSION_H
#define VQTCLI_TESTS_SIM_RECORDED_SESSION_H

#include <functional>
#include <string>
#include <vector>

#include "sim/base/json_line.h"
#include "tests/support/scratch_dir.h"

namespace vqttest {

// One record of a JSON Lines file: the line as written, and as read.
struct JsonRecord {
  std::string text;
  vqtsim::ParsedJson json;
};

// The records of a JSON Lines file, each whole line (a last one without its line feed is still
// being written, and left out); throws vqtsim::JsonError at a line that is no JSON.
std::vector<JsonRecord> ReadJsonLines(const std::string& path);
// The lines a transcript shows received, one list per connection that received any, in the
// order the connections were accepted.
std::vector<std::vector<std::string>> LinesByConnection(const std::string& transcript);
// The transcript's "mismatch" records.
std::vector<JsonRecord> Mismatches(const std::string& transcript);

// What a host's session gives, one text per call; `socket` is where it connects (through
// VQT_CLI_SOCKET or given to the C functions). `recording` is true while the session is
// recorded; `service` is then the simulator's own socket, for a host that waits for it to be
// down.
struct SessionContext {
  std::string socket;
  bool recording = false;
  std::string service;
};
using HostSession = std::function<std::vector<std::string>(const SessionContext&)>;

struct SessionRun {
  std::vector<std::string> outcomes;
  std::string transcript;  // of the service that served it
};

// Runs `host` against vqt-cli-sim started with `service_options`, through a recording proxy
// that writes `recording`. The simulator's transcript is `folder.File("service.jsonl")`.
SessionRun RecordSession(const ScratchDir& folder, const std::vector<std::string>& service_options,
                         const std::string& recording, const HostSession& host);
// Runs `host` against vqt-cli-sim --replay of `recording` (and `replay_options`). The
// replay's transcript is `folder.File("replay.jsonl")`.
SessionRun ReplaySession(const ScratchDir& folder, const std::string& recording,
                         const HostSession& host,
                         const std::vector<std::string>& replay_options = {});

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SIM_RECORDED_SESSION_H
