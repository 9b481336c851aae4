// The vqt-cli-sim program in a process of its own, as a script starts it: its standard output
// and error readable, its limits lowered where a test asks, killed when the test ends.
#ifndef VQTCLI_TESTS_SIM_SIM_PROCESS_H
#define VQTCLI_TESTS_SIM_SIM_PROCESS_H

#include <sys/resource.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace vqttest {

// Limits set in the child before it runs the program; 0 leaves one as it is.
struct ProcessLimits {
  rlim_t max_files = 0;          // RLIMIT_NOFILE
  rlim_t max_address_bytes = 0;  // RLIMIT_AS: what `prlimit --as` sets
  rlim_t max_file_bytes = 0;     // RLIMIT_FSIZE: a file that fills, as a full disk does
};

class SimProcess : public ChildProcess {
 public:
  SimProcess(const std::string& program, const std::vector<std::string>& arguments,
             ProcessLimits limits = ProcessLimits());

  // The line it writes once it listens ("listening on PATH").
  std::string ReadyLine() { return FirstLine(Stream::kOut); }
  // The CPU time the program has used so far, user and system, in clock ticks.
  long CpuTicks() const;
  // A "kB" field of /proc/PID/status ("VmPeak", "VmHWM"), in KiB; -1 when there is none.
  long StatusKib(const std::string& field) const;
};

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SIM_SIM_PROCESS_H
