/*
 * Holds a program as a service that is usable once its ready line has been read, or runs one
 * through to its end.
 */
#include "tests/sim/sim_program.h"

#include <signal.h>

#include <stdexcept>

namespace vqttest {

SimProgram::SimProgram(const std::string& program, const std::vector<std::string>& arguments)
    : process_(program, arguments) {
  if (process_.ReadyLine().rfind("listening on ", 0) != 0) {
    // Finish() reads until the outputs end, which a program still running could put off for ever.
    process_.Signal(SIGKILL);
    throw std::runtime_error(program + " did not start: " + process_.Finish().err);
  }
}

int SimProgram::Stop() {
  process_.Signal(SIGTERM);
  return process_.Wait();
}

int RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
             std::string* err) {
  SimProcess process(program, arguments);
  const ProgramResult result = process.Finish();  // its outputs to their end, then its status
  if (err != nullptr) *err = result.err;
  return result.status;
}

}  // namespace vqttest
