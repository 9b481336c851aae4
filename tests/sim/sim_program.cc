#include "tests/sim/sim_program.h"

#include <signal.h>

#include <stdexcept>

namespace vqtsim_test {

SimProgram::SimProgram(const std::string& program, const std::vector<std::string>& arguments)
    : process_(program, arguments) {
  if (process_.ReadyLine().rfind("listening on ", 0) != 0) {
    process_.Signal(SIGKILL);
    throw std::runtime_error(program + " did not start: " + process_.Stderr());
  }
}

int SimProgram::Stop() {
  process_.Signal(SIGTERM);
  return process_.Wait();
}

int RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
             std::string* err) {
  SimProcess process(program, arguments);
  const std::string text = process.Stderr();  // to its end: the program has ended
  if (err != nullptr) *err = text;
  return process.Wait();
}

}  // namespace vqtsim_test
