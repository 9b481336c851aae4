// Programs run as child processes of a test: the tool under test, vqt-cli-sim, and stand-in
// services that must run in a process of their own. Every test starts its programs here, and
// so do the benchmarks that run vqt-cli-sim beside the host they measure: this launcher needs
// nothing but POSIX, so their build, which has no test code, compiles it too.
#ifndef VQTCLI_TESTS_SUPPORT_CHILD_PROCESS_H
#define VQTCLI_TESTS_SUPPORT_CHILD_PROCESS_H

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/wait_for.h"

namespace vqttest {

struct ProgramResult {
  int status = -1;  // the exit status; 128 + N when signal N ended the program
  std::string out;
  std::string err;
};

struct ChildOptions {
  // Set in the child on top of the test's own environment: "NAME=value" (or "NAME=" to empty
  // one); "-NAME" removes one.
  std::vector<std::string> env;
  // Ignored from the start, as a parent that ignores them leaves them across exec.
  std::vector<int> ignored_signals;
  // The child's standard input when it is not a pipe from the test (a terminal, say).
  int input_fd = -1;
  // The child's standard input at its end from the start, as a program that runs on while the
  // test acts meets it; otherwise a pipe that Finish() writes and closes.
  bool input_at_end = false;
  // > 0: the child's descriptor limit, soft and hard.
  rlim_t max_files = 0;
  // > 0: the child's address-space limit (RLIMIT_AS, what `prlimit --as` sets), soft and hard.
  rlim_t max_address_bytes = 0;
  // > 0: the largest file the child may write (RLIMIT_FSIZE), soft and hard: a write beyond it
  // comes up short and then fails, as on a full disk.
  rlim_t max_file_bytes = 0;
  // A stand-in service: favoured by the scheduler (favoured_thread.h), holding none of the
  // test's descriptors, ended with the test even when the test dies, its soft descriptor limit
  // raised to the hard one (unless max_files is given), its standard input the test's own.
  bool service = false;
  // The child's standard error is the test's own, so that what it says there shows in the
  // test's output; otherwise a pipe that the test reads.
  bool errors_to_test = false;

  // The options of a stand-in service (`service` set), with the limits a test lowers (0 leaves
  // one as it is).
  static ChildOptions Service(rlim_t max_files = 0, rlim_t max_address_bytes = 0);
};

class ChildProcess {
 public:
  enum class Stream { kOut, kErr };
  // What has arrived so far, whole: standard output and standard error.
  using Condition = std::function<bool(const std::string& out, const std::string& err)>;

  // Starts `program` with `args`; its standard output (and error) are pipes that the test
  // reads, its standard input one that Finish() writes. Throws std::runtime_error when it
  // cannot.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const ChildOptions& options = ChildOptions());
  // Ends the child (SIGKILL) if it still runs, and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int number);
  // Reads the child's outputs until `done` holds for what has arrived, they have both ended,
  // or `bound` has passed; whether `done` holds. What is read stays part of Finish()'s result.
  bool ReadUntil(const Condition& done, std::chrono::milliseconds bound = kGenerousBound);
  // The first line the child wrote to `stream`, its line feed included, once it is whole; all
  // that came when the stream ended or `bound` passed first.
  std::string FirstLine(Stream stream, std::chrono::milliseconds bound = kGenerousBound);
  // The line a service writes on standard output once it listens ("listening on PATH\n"), or
  // whatever it wrote there first.
  std::string ReadyLine() { return FirstLine(Stream::kOut); }
  // What the child has written so far that the test has read.
  const std::string& out() const { return out_text_; }
  const std::string& err() const { return err_text_; }
  // Writes `input` to the child's standard input and closes it, reads its outputs to their
  // end, and waits for it to end.
  ProgramResult Finish(const std::string& input = "");
  // Waits for the child to end, without reading its outputs further; its status.
  int Wait();
  // Sends `signal`, reads the outputs to their end and waits for the child: its status.
  int StopWith(int signal);
  // Whether the child has not ended yet (one that has is reaped here; Wait() gives its status).
  bool Running();
  // Closes the test's ends of the child's outputs, so that the test holds no descriptor of the
  // child's; what the child writes there from now on fails.
  void StopReading();

  // The CPU time the child has used so far, user and system, in clock ticks.
  long CpuTicks() const;
  // A "kB" field of the child's /proc/PID/status ("VmPeak", "VmHWM"), in KiB; -1 when there is
  // none.
  long StatusKib(const std::string& field) const;

 private:
  // One wait of at most `timeout_ms` for the outputs and the input; reads what came and
  // writes what fits. False once there is nothing left to read or write.
  bool Pump(int timeout_ms);
  // Takes the status waitpid() gave: the child is reaped.
  void Ended(int wstatus);

  pid_t pid_ = -1;
  int status_ = -1;
  int input_ = -1, out_ = -1, err_ = -1;
  std::string pending_input_;
  std::string out_text_, err_text_;
};

// Starts `program` and returns once it has said that it listens: "listening on ..." as the
// first line of its standard output. Throws std::runtime_error, with what it said, when it says
// anything else first or ends before.
std::unique_ptr<ChildProcess> StartListening(const std::string& program,
                                             const std::vector<std::string>& args,
                                             const ChildOptions& options = ChildOptions::Service());

// Runs a program to its end with `input` on its standard input.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = "", const std::vector<std::string>& env = {},
                         const std::vector<int>& ignored_signals = {});

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_CHILD_PROCESS_H
