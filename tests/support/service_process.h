// A stand-in CLI service in a process of its own: the simulator's service, run by vqt-test-sim
// (vqt-cli-sim with the faults only tests need) or by vqt-cli-sim itself, on a fresh socket,
// its transcript read back as events. Its descriptors, allocations and threads stay out of the
// test process, where tests count and limit them; out of valgrind's view, which would slow the
// service down together with the library; and a test can kill it mid-reply and start it again
// on the same path.
#ifndef VQTCLI_TESTS_SUPPORT_SERVICE_PROCESS_H
#define VQTCLI_TESTS_SUPPORT_SERVICE_PROCESS_H

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sim/service/service_options.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/service_events.h"
#include "tests/support/wait_for.h"

namespace vqttest {

// The program built for it: vqt-test-sim.
extern const char kTestSimProgram[];

// A service that answers a line it does not know with "re:" and the line, so that each reply
// shows which command it answers.
inline vqtsim::ServiceOptions Echoing() {
  vqtsim::ServiceOptions options;
  options.unknown_reply = "re:";
  return options;
}

class ServiceProcess : public RecordedService {
 public:
  // Starts `program` with `options` (their socket and transcript paths are the service's
  // own); it listens when this returns. Throws std::runtime_error when it cannot start.
  explicit ServiceProcess(const vqtsim::ServiceOptions& options = vqtsim::ServiceOptions(),
                          const std::string& program = kTestSimProgram);
  // Stops the service (SIGTERM) and removes its files.
  ~ServiceProcess() override;
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  const std::string& path() const { return path_; }
  // Ends the service with `signal` and reaps it: SIGKILL kills it at once and leaves its
  // socket file behind, refusing connections; SIGTERM stops it, and it removes the file.
  void Kill(int signal = SIGKILL);
  // Starts it again on the same path (after Kill()), with a fresh transcript; it listens when
  // this returns. With `options`, the service comes back changed (another device, say).
  void Start();
  void Start(const vqtsim::ServiceOptions& options);

  // What the service has seen since it last started.
  std::vector<Event> Events() const override;
  // Waits until exactly `n` of the connections accepted since the start are open; false when
  // `bound` passed first. Each line is recorded before the service answers it, and a
  // connection's end after its last line, so once none is open every line is recorded.
  bool WaitForOpenConnections(int n, std::chrono::milliseconds bound = kGenerousBound) const;

 private:
  ScratchDir folder_;
  std::string path_ = folder_.File("cli.socket");
  std::string transcript_ = folder_.File("transcript.jsonl");
  std::string program_;
  std::vector<std::string> arguments_;
  std::unique_ptr<ChildProcess> child_;
  // The transcript read so far: its events and how many of its bytes they took.
  mutable std::vector<Event> events_;
  mutable std::size_t transcript_bytes_ = 0;
};

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_SERVICE_PROCESS_H
