// A program that keeps running while the test acts: started as a child process with standard
// input at its end, its standard output and standard error read as they arrive, waited on for
// what they must come to hold (never for a time), then ended by a signal and reaped.
#ifndef VQTCLI_TESTS_SUPPORT_RUNNING_PROGRAM_H
#define VQTCLI_TESTS_SUPPORT_RUNNING_PROGRAM_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vqtcli_test {

class RunningProgram {
 public:
  // What has arrived so far, whole: standard output and standard error.
  using Condition = std::function<bool(const std::string& out, const std::string& err)>;

  // `env` entries ("NAME=value") are set on top of the test's own environment; "-NAME" removes
  // one, as for RunProgram.
  RunningProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {}) {
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Built before fork: between fork and exec a threaded parent's child may not allocate.
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    for (const auto& change : env) {
      const bool remove = !change.empty() && change[0] == '-';
      const std::string name = remove ? change.substr(1) : change.substr(0, change.find('='));
      for (auto it = env_text.begin(); it != env_text.end();) {
        it = it->compare(0, name.size() + 1, name + "=") == 0 ? env_text.erase(it) : it + 1;
      }
      if (!remove) env_text.push_back(change);
    }
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      const int nothing = open("/dev/null", O_RDONLY);
      dup2(nothing, STDIN_FILENO);
      dup2(out_pipe[1], STDOUT_FILENO);
      dup2(err_pipe[1], STDERR_FILENO);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
  }
  ~RunningProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Reap();
    }
    for (int fd : {out_fd_, err_fd_}) {
      if (fd >= 0) close(fd);
    }
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  // Reads until `done` holds for what has arrived, or the program has closed both outputs, or
  // `timeout` (a bound that proves "it did not come", not a time to wait for) has passed.
  // Returns whether `done` holds.
  bool ReadUntil(const Condition& done,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done(out_, err_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return done(out_, err_);
    }
    return true;
  }

  // Sends `signal`, reads both outputs to their end and returns the exit status (128 + N when
  // signal N ended the program).
  int StopWith(int signal) {
    kill(pid_, signal);
    return Wait();
  }

  // Reads both outputs to their end and returns the exit status.
  int Wait() {
    while (ReadSome(-1)) {
    }
    return Reap();
  }

 private:
  // Waits at most `timeout_ms` (-1: without end) for output and takes what came; false once
  // both outputs are closed.
  bool ReadSome(int timeout_ms) {
    pollfd fds[2];
    int n = 0;
    if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
    if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
    if (n == 0) return false;
    const int ready = poll(fds, n, timeout_ms);
    if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");
    for (int i = 0; ready > 0 && i < n; ++i) {
      if (fds[i].revents == 0) continue;
      int& fd = fds[i].fd == out_fd_ ? out_fd_ : err_fd_;
      std::string& sink = fds[i].fd == out_fd_ ? out_ : err_;
      char chunk[4096];
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got > 0) {
        sink.append(chunk, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
      }
    }
    return out_fd_ >= 0 || err_fd_ >= 0;
  }

  int Reap() {
    int wstatus = 0;
    while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
};

}  // namespace vqtcli_test

#endif  // VQTCLI_TESTS_SUPPORT_RUNNING_PROGRAM_H
