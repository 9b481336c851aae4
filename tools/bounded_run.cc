#include "bounded_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "sentence.h"

namespace vqttool {
namespace {

constexpr int kChildFailed = 125;

// How the child ended. Its end is near when this is called (its pipe has closed, or it has
// been killed), so the wait needs no bound of its own; a signal only resumes it. A status that
// waitpid cannot give is a failure of the tool, never read as the child's success.
int WaitForExit(pid_t pid) {
  int status = 0;
  pid_t reaped;
  do {
    reaped = waitpid(pid, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  if (reaped != pid) {
    throw ToolError{kUnexpected,
                    std::string("cannot learn how a child process ended: ") + std::strerror(errno)};
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kChildFailed;
}

// A SIGCHLD ignored, as a parent (a service manager, a shell) may leave it across exec, makes
// the kernel reap children on its own: waitpid then fails with ECHILD and no status is left to
// read. The tool handles no SIGCHLD itself, so the default is restored before each child.
void KeepChildStatuses() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);
}

}  // namespace

std::optional<int> RunBefore(Clock::time_point deadline, const std::function<int()>& work) {
  KeepChildStatuses();
  // The child's end of the pipe closes when it exits: that is what the parent waits for.
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    throw ToolError{kUnexpected, std::string("cannot make a pipe: ") + std::strerror(errno)};
  }
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    throw ToolError{kUnexpected, std::string("cannot start a process: ") + std::strerror(error)};
  }
  if (pid == 0) {
    close(pipe_fds[0]);
    int result = kChildFailed;
    try {
      result = work();
    } catch (...) {
    }
    _exit(result >= 0 && result < kChildFailed ? result : kChildFailed);
  }
  close(pipe_fds[1]);
  // Each poll, a first one or one resumed after a signal, waits only for what is left until
  // the deadline.
  bool finished = false;
  while (!finished) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd fd{pipe_fds[0], POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) finished = true;  // only the child's exit makes the pipe readable (EOF)
  }
  close(pipe_fds[0]);
  if (!finished) {
    kill(pid, SIGKILL);
    WaitForExit(pid);
    return std::nullopt;
  }
  return WaitForExit(pid);
}

}  // namespace vqttool
