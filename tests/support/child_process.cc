/*
 * Starts a program by fork and exec with its output on pipes, then reads those pipes with poll()
 * until they end and reaps the child. What is read gathers in out_text_ and err_text_, shared by
 * the reading methods, so text seen while waiting for a line is still in the final result. A
 * descriptor of -1 means closed and a pid_ of -1 means no child left to signal or reap. Outputs
 * are read to their end before the wait, since a child blocked on a full pipe does not exit.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "tests/support/favoured_thread.h"

namespace vqttest {
namespace {

// The child's environment: the test's own with `changes` applied.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  for (const std::string& change : changes) {
    // "A=1" drops entries that start with "A=" (not "AB=") and is then appended; "-A" only drops
    // them. Changes apply in order, so the last one for a name wins.
    const bool remove = !change.empty() && change[0] == '-';
    const std::string name = remove ? change.substr(1) : change.substr(0, change.find('='));
    env.erase(std::remove_if(env.begin(), env.end(),
                             [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; }),
              env.end());
    if (!remove) env.push_back(change);
  }
  return env;
}

// The pointers reach into `texts`, which must stay alive and unchanged until execve(); the closing
// null is how execve() finds the end.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void ClosePipe(int pipe[2]) {
  for (int i = 0; i < 2; ++i) {
    if (pipe[i] >= 0) close(pipe[i]);
  }
}

// Closes every descriptor from `first` on. In a child between fork and exec.
void CloseFrom(int first) {
  if (close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
  for (int fd = first; fd < 65536; ++fd) close(fd);
}

}  // namespace

ChildOptions ChildOptions::Service(rlim_t max_files, rlim_t max_address_bytes) {
  ChildOptions options;
  options.service = true;
  options.max_files = max_files;
  options.max_address_bytes = max_address_bytes;
  return options;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ChildOptions& options) {
  // Everything the child needs is made here: between fork and exec, the child of a threaded
  // test may call nothing that allocates.
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(argv_text);
  std::vector<std::string> env_text = Environment(options.env);
  std::vector<char*> envp = Pointers(env_text);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);

  const bool input_pipe = !options.service && options.input_fd < 0;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // Close-on-exec keeps these ends out of other programs started meanwhile, which would hold the
  // pipes open and delay their end; the copies dup2() makes in the child lack the flag and
  // survive.
  if ((input_pipe && pipe2(in, O_CLOEXEC) != 0) || pipe2(out, O_CLOEXEC) != 0 ||
      (!options.errors_to_test && pipe2(err, O_CLOEXEC) != 0)) {
    ClosePipe(in);
    ClosePipe(out);
    ClosePipe(err);
    throw std::runtime_error("cannot make the pipes to start " + program);
  }
  const int input_fd = input_pipe ? in[0] : options.input_fd;
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    if (options.service) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The death signal covers only a parent that dies after prctl(); one already gone shows as a
      // changed parent pid.
      if (getppid() != parent) _exit(126);
    }
    if (input_fd >= 0) dup2(input_fd, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    if (err[1] >= 0) dup2(err[1], STDERR_FILENO);
    for (int number : options.ignored_signals) sigaction(number, &ignore, nullptr);
    rlimit limit{};
    if (options.max_address_bytes > 0) {
      limit.rlim_cur = limit.rlim_max = options.max_address_bytes;
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (options.max_file_bytes > 0) {
      limit.rlim_cur = limit.rlim_max = options.max_file_bytes;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.max_files > 0) {
      limit.rlim_cur = limit.rlim_max = options.max_files;
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    } else if (options.service && getrlimit(RLIMIT_NOFILE, &limit) == 0) {
      limit.rlim_cur = limit.rlim_max;
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (options.service) {
      FavourCallingThread();
      CloseFrom(3);
    }
    // PATH is not searched, so `program` must be a path. Should execve() return, _exit() ends the
    // child without running the test's exit handlers or flushing its copied output buffers.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // Kept before the calls to close() can change errno.
  const int fork_error = errno;
  if (in[0] >= 0) close(in[0]);
  // While the test held a writing end too, reading would never meet the end of the output.
  close(out[1]);
  if (err[1] >= 0) close(err[1]);
  input_ = in[1];
  out_ = out[0];
  err_ = err[0];
  if (options.input_at_end && input_ >= 0) {
    close(input_);
    input_ = -1;
  }
  // A constructor that throws gets no destructor call, so the pipes are closed here.
  if (pid_ < 0) {
    for (int fd : {input_, out_, err_}) {
      if (fd >= 0) close(fd);
    }
    throw std::runtime_error("cannot start " + program + ": fork failed, errno " +
                             std::to_string(fork_error));
  }
}

ChildProcess::~ChildProcess() {
  Signal(SIGKILL);
  Wait();
  for (int fd : {input_, out_, err_}) {
    if (fd >= 0) close(fd);
  }
}

void ChildProcess::Signal(int number) {
  // After reaping, pid_ is -1, and kill(-1) would signal every process the test may signal.
  if (pid_ > 0) kill(pid_, number);
}

bool ChildProcess::Pump(int timeout_ms) {
  pollfd fds[3];
  nfds_t n = 0;
  // Polled only with input waiting: an idle pipe with room is writable and would make poll()
  // return at once.
  if (input_ >= 0 && !pending_input_.empty()) fds[n++] = {input_, POLLOUT, 0};
  if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
  if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
  if (n == 0) return false;
  const int ready = poll(fds, n, timeout_ms);
  // An interrupted poll() counts as a wait with nothing ready: the loop is skipped and the caller
  // pumps again.
  if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");
  for (nfds_t i = 0; ready > 0 && i < n; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == input_) {
      const ssize_t written = write(input_, pending_input_.data(), pending_input_.size());
      if (written > 0) pending_input_.erase(0, static_cast<std::size_t>(written));
      if (written < 0 || pending_input_.empty()) {
        close(input_);
        input_ = -1;
      }
      continue;
    }
    int& fd = fds[i].fd == out_ ? out_ : err_;
    std::string& text = fds[i].fd == out_ ? out_text_ : err_text_;
    char chunk[4096];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    // An end or an error closes the stream, except an interrupted read, which the next call
    // repeats.
    if (got > 0) {
      text.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close(fd);
      fd = -1;
    }
  }
  return true;
}

bool ChildProcess::ReadUntil(const Condition& done, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done(out_text_, err_text_)) {
    // Rounded up, so that 0.4 ms left still waits 1 ms instead of counting as none.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || (out_ < 0 && err_ < 0)) return false;
    Pump(static_cast<int>(left.count()));
  }
  return true;
}

std::string ChildProcess::FirstLine(Stream stream, std::chrono::milliseconds bound) {
  const std::string& text = stream == Stream::kOut ? out_text_ : err_text_;
  // A reference, since Pump() sets the descriptor to -1 during the wait; a copy would never show
  // the stream's end.
  const int& fd = stream == Stream::kOut ? out_ : err_;
  ReadUntil([&](const std::string&,
                const std::string&) { return fd < 0 || text.find('\n') != std::string::npos; },
            bound);
  const std::size_t end = text.find('\n');
  return text.substr(0, end == std::string::npos ? text.size() : end + 1);
}

ProgramResult ChildProcess::Finish(const std::string& input) {
  pending_input_ = input;
  // With the signal ignored, for the whole test process from here on, such a write fails with an
  // error that Pump() handles.
  if (!pending_input_.empty()) signal(SIGPIPE, SIG_IGN);  // the child may end before it reads
  // Pump() closes the input only after a write, so with nothing to write it is closed here.
  if (input_ >= 0 && pending_input_.empty()) {
    close(input_);
    input_ = -1;
  }
  while (Pump(-1)) {
  }
  ProgramResult result;
  result.status = Wait();
  result.out = out_text_;
  result.err = err_text_;
  return result;
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return status_;
  int wstatus = 0;
  while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
  }
  Ended(wstatus);
  return status_;
}

bool ChildProcess::Running() {
  int wstatus = 0;
  if (pid_ > 0 && waitpid(pid_, &wstatus, WNOHANG) == pid_) Ended(wstatus);
  return pid_ > 0;
}

void ChildProcess::Ended(int wstatus) {
  pid_ = -1;
  // SIGTERM, 15, gives 143; SIGKILL, 9, gives 137.
  status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

int ChildProcess::StopWith(int signal) {
  Signal(signal);
  return Finish().status;
}

void ChildProcess::StopReading() {
  for (int* fd : {&out_, &err_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

long ChildProcess::CpuTicks() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program name in field 2 may itself hold blanks and parentheses, so counting starts after
  // the last ")" and one blank, at field 3; user and system time are fields 14 and 15.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

long ChildProcess::StatusKib(const std::string& field) const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(in, line);) {
    // The colon makes the name match whole; strtol() skips the blanks before the number and stops
    // at " kB".
    if (line.compare(0, field.size() + 1, field + ":") == 0) {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

std::unique_ptr<ChildProcess> StartListening(const std::string& program,
                                             const std::vector<std::string>& args,
                                             const ChildOptions& options) {
  auto child = std::make_unique<ChildProcess>(program, args, options);
  const std::string ready = child->ReadyLine();
  // A line without its line feed was cut short by the stream's end or the time bound; the first
  // test also keeps back() off an empty string.
  if (ready.rfind("listening on ", 0) != 0 || ready.back() != '\n') {
    child->Signal(SIGKILL);
    const std::string err = child->Finish().err;
    throw std::runtime_error(program + " did not start: it said \"" + ready + "\"" +
                             (err.empty() ? "" : ", and on standard error: " + err));
  }
  return child;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::vector<std::string>& env,
                         const std::vector<int>& ignored_signals) {
  ChildOptions options;
  options.env = env;
  options.ignored_signals = ignored_signals;
  return ChildProcess(program, args, options).Finish(input);
}

}  // namespace vqttest
