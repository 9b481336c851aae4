// vqt-cli-sim as a child process on one socket path in a folder of its own, stopped (SIGTERM:
// it removes its socket) or killed (SIGKILL: the socket file stays behind, refusing
// connections) and started again on the same path. Its standard output goes to a file, where it
// says when it listens.
#ifndef VQTCLI_TESTS_SUPPORT_SIMULATOR_PROCESS_H
#define VQTCLI_TESTS_SUPPORT_SIMULATOR_PROCESS_H

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vqtcli_test {

class SimulatorProcess {
 public:
  explicit SimulatorProcess(std::string program) : program_(std::move(program)) {
    char folder[] = "/tmp/vqt-sim-process-XXXXXX";
    if (mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = folder;
    path_ = folder_ + "/cli.socket";
  }
  ~SimulatorProcess() {
    Stop(SIGKILL);
    unlink(path_.c_str());
    unlink(LogPath().c_str());
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(folder_.c_str());
  }
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;

  const std::string& path() const { return path_; }

  // A file in the simulator's folder (for --transcript, say), removed with the folder.
  std::string File(const std::string& name) {
    files_.push_back(folder_ + "/" + name);
    return files_.back();
  }

  // Starts it on path() with `options` (the device's cards, inputs, ...) and waits until it
  // listens: at most 60 s, an emulated build being slow.
  void Start(const std::vector<std::string>& options) {
    const std::string log = LogPath();
    unlink(log.c_str());
    std::vector<std::string> args = {program_, "--socket", path_};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Listening()) {
      if (std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("vqt-cli-sim did not start listening");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Ends it with `signal` and reaps it.
  void Stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  std::string LogPath() const { return folder_ + "/sim.out"; }
  bool Listening() const {
    std::ifstream log(LogPath());
    std::string line;
    while (std::getline(log, line)) {
      if (line.rfind("listening on ", 0) == 0) return true;
    }
    return false;
  }

  std::string program_;
  std::string folder_;
  std::string path_;
  std::vector<std::string> files_;
  pid_t pid_ = -1;
};

}  // namespace vqtcli_test

#endif  // VQTCLI_TESTS_SUPPORT_SIMULATOR_PROCESS_H
