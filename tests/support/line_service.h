// A small stand-in CLI service in its own process, for the robustness tests: it speaks the line
// protocol (greeting, a prompt after every line), records every line it reads in a transcript
// file, and misbehaves on request. Running it as a separate program keeps its allocations,
// descriptors and threads out of the process under test (and out of valgrind's view), and lets
// a test kill it mid-reply and start it again on the same path.
//
// What it answers to a line:
//   ""            nothing but the prompt
//   "flood N"     N bytes without pause, then the prompt
//   "drip N"      N bytes, one byte every drip_ms, then the prompt
//   "nul"         "before", a NUL byte, "after", then the prompt
//   "crash"       "partial reply" and then the service kills itself (SIGKILL)
//   "silent"      nothing at all
//   a line in `replies` its fixed reply, then the prompt
//   anything else "re:" followed by the line (or nothing, without `echo`), then the prompt
#ifndef VQTCLI_TESTS_SUPPORT_LINE_SERVICE_H
#define VQTCLI_TESTS_SUPPORT_LINE_SERVICE_H

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vqttest {

struct LineServiceOptions {
  std::string greeting = "Device CLI ready.\n";
  std::string prompt = "\ncli> ";
  int close_after_lines = 0;  // > 0: close each connection once it has read this many lines
                              // (the last one unanswered)
  int drip_ms = 90;           // the pause between the bytes of a "drip" answer
  bool echo = true;           // answer unknown lines with "re:" and the line; else empty
  std::size_t greeting_flood_bytes = 0;  // > 0: this many bytes without pause after a connect,
                                         // before the greeting
  std::map<std::string, std::string> replies;  // fixed replies to exact lines
};

struct TranscriptLine {
  int connection;  // 1 for the first connection accepted, 2 for the next, ...
  std::string line;
};

class LineService {
 public:
  // Starts the service on a fresh temporary socket; it is listening when this returns.
  // Throws std::runtime_error when it cannot start.
  explicit LineService(LineServiceOptions options = LineServiceOptions());
  ~LineService();
  LineService(const LineService&) = delete;
  LineService& operator=(const LineService&) = delete;

  const std::string& path() const { return path_; }
  // Kills the service at once (SIGKILL) and reaps it; the socket file stays.
  void Kill();
  // Starts it again on the same path (after Kill()).
  void Start();
  bool Running() const { return pid_ > 0; }
  // Every line read so far, over all connections, in order.
  std::vector<TranscriptLine> Transcript() const;
  // Waits until every connection accepted so far has ended and its lines are all recorded;
  // false when `timeout_ms` passed first.
  bool WaitUntilAllClosed(int timeout_ms = 30000) const;
  // The lines only, without the empty lines that learn the prompt.
  std::vector<std::string> Commands() const;

 private:
  LineServiceOptions options_;
  std::string dir_;
  std::string path_;
  std::string transcript_;
  std::string replies_;
  pid_t pid_ = -1;
};

// Sets VQT_CLI_SOCKET for its lifetime, and restores what was there before.
class SocketPathOverride {
 public:
  explicit SocketPathOverride(const std::string& path);
  ~SocketPathOverride();
  SocketPathOverride(const SocketPathOverride&) = delete;
  SocketPathOverride& operator=(const SocketPathOverride&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// The number of descriptors this process has open (entries of /proc/self/fd, less the one
// used to list them). Allocates nothing.
int OpenDescriptorCount();

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_LINE_SERVICE_H
