#include "tests/sim/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "sim/favoured_thread.h"

namespace vqtsim_test {

std::string ReadFrom(int fd, bool one_line) {
  std::string text;
  char c;
  pollfd entry{fd, POLLIN, 0};
  while (poll(&entry, 1, 10000) > 0 && read(fd, &c, 1) == 1) {
    text += c;
    if (one_line && c == '\n') break;
  }
  return text;
}

SimProcess::SimProcess(const std::string& program, const std::vector<std::string>& arguments,
                       ProcessLimits limits) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) abort();
  // Everything the child needs is made before fork: between fork and exec it may only make
  // async-signal-safe calls.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    if (limits.max_files > 0) {
      const rlimit limit{limits.max_files, limits.max_files};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    if (limits.max_address_bytes > 0) {
      const rlimit limit{limits.max_address_bytes, limits.max_address_bytes};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    dup2(out[1], 1);
    dup2(err[1], 2);
    vqtsim::FavourCallingThread();
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

SimProcess::~SimProcess() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    Wait();
  }
  close(out_);
  close(err_);
}

void SimProcess::Signal(int number) { kill(pid_, number); }

bool SimProcess::Running() {
  if (ended_) return false;
  if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

long SimProcess::CpuTicks() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

long SimProcess::StatusKib(const std::string& field) const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

int SimProcess::Wait() {
  if (!ended_) {
    waitpid(pid_, &status_, 0);
    ended_ = true;
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

}  // namespace vqtsim_test
