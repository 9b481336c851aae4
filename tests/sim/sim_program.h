// vqt-cli-sim as a child process, started with the arguments a script would give it: waits
// for its ready line, and stops it with SIGTERM as a user would (a proxy flushes and closes
// its recording, the simulator removes its socket).
#ifndef VQTCLI_TESTS_SIM_SIM_PROGRAM_H
#define VQTCLI_TESTS_SIM_SIM_PROGRAM_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace vqtsim_test {

class SimProgram {
 public:
  // Starts `program` with `arguments` and waits (at most 60 s, an emulated build being slow)
  // until it prints "listening on ...". Throws std::runtime_error, with what it wrote on
  // standard error, when it ends or stays silent instead.
  SimProgram(const std::string& program, const std::vector<std::string>& arguments);
  // Kills it if it still runs.
  ~SimProgram();
  SimProgram(const SimProgram&) = delete;
  SimProgram& operator=(const SimProgram&) = delete;

  // SIGTERM, then its exit status (-1 when a signal ended it).
  int Stop();

 private:
  void Kill();

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// Runs `program` with `arguments` to its end: its exit status, and its standard error in
// `err` (may be null).
int RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
             std::string* err);

}  // namespace vqtsim_test

#endif  // VQTCLI_TESTS_SIM_SIM_PROGRAM_H
