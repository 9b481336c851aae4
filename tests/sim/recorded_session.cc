#include "tests/sim/recorded_session.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <stdexcept>

#include "tests/sim/sim_program.h"

#ifndef VQT_CLI_SIM_PATH
#error "VQT_CLI_SIM_PATH must name vqt-cli-sim"
#endif

namespace vqttest {

TempFolder::TempFolder() {
  char pattern[] = "/tmp/vqtsim-session-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  if (DIR* folder = opendir(path_.c_str())) {
    while (dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((path_ + "/" + name).c_str());
    }
    closedir(folder);
  }
  rmdir(path_.c_str());
}

ServiceSocket::ServiceSocket(const std::string& path) { setenv("VQT_CLI_SOCKET", path.c_str(), 1); }

ServiceSocket::~ServiceSocket() { unsetenv("VQT_CLI_SOCKET"); }

std::vector<nlohmann::json> ReadJsonLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<nlohmann::json> records;
  for (std::string text; std::getline(in, text);) records.push_back(nlohmann::json::parse(text));
  return records;
}

std::vector<std::vector<std::string>> LinesByConnection(const std::string& transcript) {
  std::map<int, std::vector<std::string>> lines;
  for (const nlohmann::json& record : ReadJsonLines(transcript)) {
    if (record["event"] == "line") lines[record["connection"].get<int>()].push_back(record["line"]);
  }
  std::vector<std::vector<std::string>> ordered;
  for (auto& [connection, received] : lines) ordered.push_back(std::move(received));
  return ordered;
}

std::vector<nlohmann::json> Mismatches(const std::string& transcript) {
  std::vector<nlohmann::json> found;
  for (nlohmann::json& record : ReadJsonLines(transcript)) {
    if (record["event"] == "mismatch") found.push_back(std::move(record));
  }
  return found;
}

SessionRun RecordSession(const TempFolder& folder, const std::vector<std::string>& service_options,
                         const std::string& recording, const HostSession& host) {
  SessionRun run;
  run.transcript = folder / "service.jsonl";
  std::vector<std::string> arguments = {"--socket", folder / "service.socket", "--transcript",
                                        run.transcript};
  arguments.insert(arguments.end(), service_options.begin(), service_options.end());
  SimProgram service(VQT_CLI_SIM_PATH, arguments);
  SimProgram proxy(VQT_CLI_SIM_PATH, {"--socket", folder / "proxy.socket", "--proxy",
                                      folder / "service.socket", "--record", recording});
  {
    ServiceSocket socket(folder / "proxy.socket");
    run.outcomes = host(SessionContext{folder / "proxy.socket", true, folder / "service.socket"});
  }
  if (proxy.Stop() != 0) throw std::runtime_error("the proxy did not end cleanly");
  if (service.Stop() != 0) throw std::runtime_error("the simulator did not end cleanly");
  return run;
}

SessionRun ReplaySession(const TempFolder& folder, const std::string& recording,
                         const HostSession& host, const std::vector<std::string>& replay_options) {
  SessionRun run;
  run.transcript = folder / "replay.jsonl";
  std::vector<std::string> arguments = {"--socket", folder / "replay.socket", "--replay",
                                        recording,  "--transcript",           run.transcript};
  arguments.insert(arguments.end(), replay_options.begin(), replay_options.end());
  SimProgram replay(VQT_CLI_SIM_PATH, arguments);
  {
    ServiceSocket socket(folder / "replay.socket");
    run.outcomes = host(SessionContext{folder / "replay.socket", false, ""});
  }
  if (replay.Stop() != 0) throw std::runtime_error("the replay did not end cleanly");
  return run;
}

}  // namespace vqttest
