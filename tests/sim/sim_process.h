// The vqt-cli-sim program in a process of its own, as a script starts it: its standard output
// and error readable, its limits lowered where a test asks, killed when the test ends.
#ifndef VQTCLI_TESTS_SIM_SIM_PROCESS_H
#define VQTCLI_TESTS_SIM_SIM_PROCESS_H

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace vqtsim_test {

// Reads from `fd` until end of stream (or 10 s of silence), or until a line feed when
// `one_line`.
std::string ReadFrom(int fd, bool one_line);

// Limits set in the child before it runs the program; 0 leaves one as it is.
struct ProcessLimits {
  rlim_t max_files = 0;          // RLIMIT_NOFILE
  rlim_t max_address_bytes = 0;  // RLIMIT_AS: what `prlimit --as` sets
};

class SimProcess {
 public:
  // Starts `program` with `arguments`. Aborts the test program when it cannot make the pipes.
  SimProcess(const std::string& program, const std::vector<std::string>& arguments,
             ProcessLimits limits = ProcessLimits());
  // Kills the program (SIGKILL) unless it has been waited for.
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  std::string ReadyLine() { return ReadFrom(out_, true); }
  int Out() const { return out_; }
  std::string Stderr() { return ReadFrom(err_, false); }
  void Signal(int number);
  // Whether the program has not ended yet (a program that has ended is waited for here).
  bool Running();
  // The CPU time the program has used so far, user and system, in clock ticks.
  long CpuTicks() const;
  // A "kB" field of /proc/PID/status ("VmPeak", "VmHWM"), in KiB; -1 when there is none.
  long StatusKib(const std::string& field) const;
  // The exit status, or -1 when it did not exit normally.
  int Wait();

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
  int out_ = -1;
  int err_ = -1;
};

}  // namespace vqtsim_test

#endif  // VQTCLI_TESTS_SIM_SIM_PROCESS_H
