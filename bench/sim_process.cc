#include "bench/sim_process.h"

#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace vqtbench {

SimProcess::SimProcess(std::string program, std::vector<std::string> device)
    : program_(std::move(program)), device_(std::move(device)) {
  char folder[] = "/tmp/vqtcli-bench-sim-XXXXXX";
  if (mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = folder;
  path_ = folder_ + "/cli.socket";
  log_ = folder_ + "/sim.out";
}

SimProcess::~SimProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  unlink(path_.c_str());
  unlink(log_.c_str());
  rmdir(folder_.c_str());
}

void SimProcess::Start() {
  unlink(log_.c_str());
  std::vector<std::string> args = {program_, "--socket", path_};
  args.insert(args.end(), device_.begin(), device_.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Listening()) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("vqt-cli-sim ended before it listened: " + program_);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("vqt-cli-sim did not start listening: " + program_);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void SimProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool SimProcess::Listening() const {
  std::ifstream log(log_);
  std::string line;
  while (std::getline(log, line)) {
    if (line.rfind("listening on ", 0) == 0) return true;
  }
  return false;
}

SimBenchArguments ParseSimBenchArguments(int argc, char** argv, const std::string& default_sim) {
  SimBenchArguments parsed;
  parsed.sim_path = default_sim;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      parsed.smoke = true;
    } else if (std::strcmp(argv[i], "--sim") == 0 && i + 1 < argc) {
      parsed.sim_path = argv[++i];
    } else {
      parsed.rest.push_back(argv[i]);
    }
  }
  return parsed;
}

}  // namespace vqtbench
