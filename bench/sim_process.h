// vqt-cli-sim in a child process, for the benchmarks that measure a host's calls against the
// simulator as a host meets it: another process on a UNIX socket. Started by the tests'
// launcher (tests/support/child_process.h), as the shipped simulator that a user runs: not
// favoured by the scheduler as the tests' stand-in services are, so that it competes for the
// CPU as it would beside a host.
#ifndef VQTCLI_BENCH_SIM_PROCESS_H
#define VQTCLI_BENCH_SIM_PROCESS_H

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace vqtbench {

class SimProcess {
 public:
  // A fresh socket path in a folder of its own; `device` are the simulator's device options
  // (--card 1=K7SER ...). Starts nothing yet.
  SimProcess(std::string program, std::vector<std::string> device);

  const std::string& path() const { return path_; }

  // Starts the simulator on path() and waits until it says that it listens. Throws
  // std::runtime_error.
  void Start();
  // Ends it with SIGTERM (it removes its socket) and reaps it.
  void Stop();

 private:
  std::string program_;
  std::vector<std::string> device_;
  vqttest::ScratchDir folder_;
  std::string path_ = folder_.File("cli.socket");
  std::unique_ptr<vqttest::ChildProcess> sim_;  // killed with the object unless stopped
};

// The simulator benchmarks' own arguments: --smoke (one iteration each, to check that they run)
// and --sim PATH (the simulator to start); every other argument is left for Google Benchmark.
struct SimBenchArguments {
  bool smoke = false;
  std::string sim_path;
  std::vector<char*> rest;
};
SimBenchArguments ParseSimBenchArguments(int argc, char** argv, const std::string& default_sim);

}  // namespace vqtbench

#endif  // VQTCLI_BENCH_SIM_PROCESS_H
