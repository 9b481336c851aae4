// vqt-cli-sim started as a script starts it and used as a service: it has said that it
// listens when the constructor returns, and Stop() ends it with SIGTERM as a user would (a
// proxy's recording is then complete, the simulator has removed its socket).
#ifndef VQTCLI_TESTS_SIM_SIM_PROGRAM_H
#define VQTCLI_TESTS_SIM_SIM_PROGRAM_H

#include <string>
#include <vector>

#include "tests/sim/sim_process.h"

namespace vqttest {

class SimProgram {
 public:
  // Starts `program` with `arguments` and reads its ready line. Throws std::runtime_error,
  // with what it wrote on standard error, when that is not "listening on ...".
  SimProgram(const std::string& program, const std::vector<std::string>& arguments);
  SimProgram(const SimProgram&) = delete;
  SimProgram& operator=(const SimProgram&) = delete;

  // SIGTERM, then its exit status (128 + N when signal N ended it).
  int Stop();

 private:
  SimProcess process_;  // killed with the object unless stopped
};

// Runs `program` with `arguments` to its end: its exit status, and its standard error in
// `err` (may be null).
int RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
             std::string* err);

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SIM_SIM_PROGRAM_H
