/*
 * Runs a host session against the simulator through a recording proxy, or against a replay of such
 * a recording, and reads back the JSON lines those programs write. Both kinds of run start their
 * programs listening, redirect the library's socket path for the length of the host call, and then
 * stop the programs with SIGTERM. The run returned holds the host's outcomes and the path of a
 * transcript, from which the received lines and the mismatches are extracted on demand.
 */
#include "tests/sim/recorded_session.h"

#include <signal.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>

#include "tests/support/child_process.h"
#include "tests/support/socket_path_override.h"

#ifndef VQT_CLI_SIM_PATH
#error "VQT_CLI_SIM_PATH must name vqt-cli-sim"
#endif

namespace vqttest {

std::vector<JsonRecord> ReadJsonLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<JsonRecord> records;
  for (std::string text; std::getline(in, text);) {
    // A last line without its line feed is one that its writer is still writing (a test that
    // waits on a transcript reads it while the program runs): it is read once it is whole.
    if (in.eof()) break;
    vqtsim::ParsedJson json(text);
    // The text is parsed before it is moved into the record.
    records.push_back(JsonRecord{std::move(text), std::move(json)});
  }
  return records;
}

std::vector<std::vector<std::string>> LinesByConnection(const std::string& transcript) {
  // The map sorts by connection number, whatever the order of the lines. A connection without
  // lines has no entry, so numbers 1 and 3 end up at positions 0 and 1.
  std::map<int, std::vector<std::string>> lines;
  for (const JsonRecord& record : ReadJsonLines(transcript)) {
    if (record.json.String("event") == "line") {
      lines[record.json.Int("connection")].push_back(record.json.String("line"));
    }
  }
  std::vector<std::vector<std::string>> ordered;
  for (auto& [connection, received] : lines) ordered.push_back(std::move(received));
  return ordered;
}

std::vector<JsonRecord> Mismatches(const std::string& transcript) {
  std::vector<JsonRecord> found;
  // The loop keeps the temporary vector alive, so its records can be moved out.
  for (JsonRecord& record : ReadJsonLines(transcript)) {
    if (record.json.String("event") == "mismatch") found.push_back(std::move(record));
  }
  return found;
}

SessionRun RecordSession(const ScratchDir& folder, const std::vector<std::string>& service_options,
                         const std::string& recording, const HostSession& host) {
  SessionRun run;
  run.transcript = folder.File("service.jsonl");
  std::vector<std::string> arguments = {"--socket", folder.File("service.socket"), "--transcript",
                                        run.transcript};
  arguments.insert(arguments.end(), service_options.begin(), service_options.end());
  // The simulator has to listen before the proxy that forwards to it is started.
  const auto service = StartListening(VQT_CLI_SIM_PATH, arguments);
  const auto proxy =
      StartListening(VQT_CLI_SIM_PATH, {"--socket", folder.File("proxy.socket"), "--proxy",
                                        folder.File("service.socket"), "--record", recording});
  {
    // Covers only the host call; the override ends before the programs are stopped.
    SocketPathOverride socket(folder.File("proxy.socket"));
    run.outcomes =
        host(SessionContext{folder.File("proxy.socket"), true, folder.File("service.socket")});
  }
  // The proxy stops first, while the simulator behind it still runs. A nonzero result from either
  // throws, so no run is returned.
  if (proxy->StopWith(SIGTERM) != 0) throw std::runtime_error("the proxy did not end cleanly");
  if (service->StopWith(SIGTERM) != 0)
    throw std::runtime_error("the simulator did not end cleanly");
  return run;
}

SessionRun ReplaySession(const ScratchDir& folder, const std::string& recording,
                         const HostSession& host, const std::vector<std::string>& replay_options) {
  SessionRun run;
  // A fixed name: a second replay in the same folder uses the same transcript path.
  run.transcript = folder.File("replay.jsonl");
  std::vector<std::string> arguments = {"--socket",     folder.File("replay.socket"),
                                        "--replay",     recording,
                                        "--transcript", run.transcript};
  arguments.insert(arguments.end(), replay_options.begin(), replay_options.end());
  const auto replay = StartListening(VQT_CLI_SIM_PATH, arguments);
  {
    SocketPathOverride socket(folder.File("replay.socket"));
    run.outcomes = host(SessionContext{folder.File("replay.socket"), false, ""});
  }
  if (replay->StopWith(SIGTERM) != 0) throw std::runtime_error("the replay did not end cleanly");
  return run;
}

}  // namespace vqttest
