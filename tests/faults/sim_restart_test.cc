// The command sender against the stand-in service program vqt-cli-sim run as a child process,
// which is killed and started again: calls fail while it is away (each exactly once, nothing
// retried), and the next call after its return reconnects.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/transport.h>

#include "sim/favoured_thread.h"
#include "tests/support/line_service.h"

#ifndef VQT_CLI_SIM_PATH
#error "VQT_CLI_SIM_PATH must name vqt-cli-sim"
#endif

namespace {

using vqttest::OpenDescriptorCount;

class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> device) : device_(std::move(device)) {
    char tmpl[] = "/tmp/vqt-sim-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    path_ = dir_ + "/cli.socket";
    Start();
  }
  ~SimProcess() {
    Kill();
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }
  void Start() {
    unlink(path_.c_str());
    std::vector<std::string> args = {VQT_CLI_SIM_PATH, "--socket", path_};
    for (auto& d : device_) args.push_back(d);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      for (int fd = 3; fd < 65536; ++fd) close(fd);
      vqtsim::FavourCallingThread();
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Listening once the socket exists.
    for (int i = 0; i < 3000 && access(path_.c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (access(path_.c_str(), F_OK) != 0) throw std::runtime_error("vqt-cli-sim did not start");
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  std::vector<std::string> device_;
  std::string dir_;
  std::string path_;
  pid_t pid_ = -1;
};

TEST(SimRestart, KilledServiceFailsEachCallOnceAndTheFirstCallAfterItsReturnReconnects) {
  SimProcess sim({"--card", "1=K7SER", "--input", "1.2=high"});
  vqttest::SocketPathOverride env(sim.path());
  const int baseline = OpenDescriptorCount();
  VQTCliCommandSender sender;
  const std::string line = "status.sio1.input_2";
  EXPECT_EQ(sender.tryToQueryCliCommand(line), "high");
  sim.Kill();
  for (int i = 0; i < 3; ++i) {
    try {
      sender.tryToQueryCliCommand(line);
      ADD_FAILURE() << "a query to a dead service must fail (call " << i << ")";
    } catch (const CommandFailureException& e) {
      EXPECT_EQ(e.message, "Error queriing command [" + line + "]");
      EXPECT_EQ(e.command, "");
    }
    EXPECT_EQ(OpenDescriptorCount(), baseline) << "a failed call leaves nothing open";
  }
  EXPECT_THROW(VQTCliCommandSender(), InitialisationFailureException);
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  sim.Start();
  EXPECT_EQ(sender.tryToQueryCliCommand(line), "high");
  sender.tryToSendCliCommand("administration.reset.reset");
  EXPECT_EQ(OpenDescriptorCount(), baseline + 1);
}

}  // namespace
