#include "tests/sim/sim_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "sim/favoured_thread.h"

namespace vqtsim_test {
namespace {

constexpr int kStartLimitMs = 60000;

// What is left to read from `fd` now, without waiting.
std::string Drain(int fd) {
  std::string text;
  char chunk[4096];
  pollfd entry{fd, POLLIN, 0};
  while (poll(&entry, 1, 0) > 0) {
    const ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, int out,
            int err) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // A service answers within the client's quiet period only when it gets its turn at once.
    vqtsim::FavourCallingThread();
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int StatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

SimProgram::SimProgram(const std::string& program, const std::vector<std::string>& arguments) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    throw std::runtime_error("pipe failed");
  }
  pid_ = Spawn(program, arguments, out[1], err[1]);
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
  while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd entry{out_, POLLIN, 0};
    if (poll(&entry, 1, 100) <= 0) continue;
    char c;
    if (read(out_, &c, 1) != 1) break;
    said += c;
  }
  if (said.rfind("listening on ", 0) != 0) {
    const std::string why = Drain(err_);
    Kill();
    throw std::runtime_error(program + " did not start: " + why);
  }
}

SimProgram::~SimProgram() { Kill(); }

void SimProgram::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
  out_ = err_ = -1;
}

int SimProgram::Stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return StatusOf(status);
}

int RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
             std::string* err) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = Spawn(program, arguments, null, pipe_fds[1]);
  close(null);
  close(pipe_fds[1]);
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], chunk, sizeof(chunk))) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (err != nullptr) *err = text;
  return StatusOf(status);
}

}  // namespace vqtsim_test
