/*
 * Starts a program as a service child under the given limits and measures it from outside through
 * Linux's /proc. Both measurements open their file anew on each call, so a test can compare
 * readings while the child runs.
 */
#include "tests/sim/sim_process.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vqttest {
namespace {

ChildOptions OptionsWith(ProcessLimits limits) {
  ChildOptions options;
  options.service = true;
  options.max_files = limits.max_files;
  options.max_address_bytes = limits.max_address_bytes;
  options.max_file_bytes = limits.max_file_bytes;
  return options;
}

}  // namespace

SimProcess::SimProcess(const std::string& program, const std::vector<std::string>& arguments,
                       ProcessLimits limits)
    : ChildProcess(program, arguments, OptionsWith(limits)) {}

long SimProcess::CpuTicks() const {
  std::ifstream in("/proc/" + std::to_string(pid()) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may itself hold spaces or ")", so counting starts after the
  // last ")", at field 3, the state.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// The number after "field:" as the kernel prints it, in kB, or -1 if no line has that name.
long SimProcess::StatusKib(const std::string& field) const {
  std::ifstream in("/proc/" + std::to_string(pid()) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

}  // namespace vqttest
