// vqt-cli-sim in a child process, for the benchmarks that measure a host's calls against the
// simulator as a host meets it: another process on a UNIX socket. Not the tests' launcher
// (tests/support's ServiceProcess): the benchmarks' release build has no test code, and they
// need only this much of it: start the simulator as shipped, wait for its "listening on" line,
// stop it.
#ifndef VQTCLI_BENCH_SIM_PROCESS_H
#define VQTCLI_BENCH_SIM_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace vqtbench {

class SimProcess {
 public:
  // A fresh socket path in a folder of its own; `device` are the simulator's device options
  // (--card 1=K7SER ...). Starts nothing yet.
  SimProcess(std::string program, std::vector<std::string> device);
  // Kills the simulator if it runs, and removes the folder.
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  const std::string& path() const { return path_; }

  // Starts the simulator on path() and waits until it says that it listens (at most 30 s).
  // Throws std::runtime_error.
  void Start();
  // Ends it with SIGTERM (it removes its socket) and reaps it.
  void Stop();

 private:
  bool Listening() const;

  std::string program_;
  std::vector<std::string> device_;
  std::string folder_;
  std::string path_;
  std::string log_;
  pid_t pid_ = -1;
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
