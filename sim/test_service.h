// A stand-in CLI service for tests: the real service of vqt-cli-sim, run on a fresh temporary
// socket in a background thread of the test process, recording everything it sees.
//
//   vqtsim::TestService service;                 // listening when the constructor returns
//   vqtsim::ScopedSocketPath env(service.path()); // VQT_CLI_SOCKET for the library
//   service.SetReply("status.sio1.input_2", "high");
//   ... use the library ...
//   EXPECT_EQ(service.Lines(), (std::vector<std::string>{"", "status.sio1.input_2"}));
#ifndef VQTCLI_SIM_TEST_SERVICE_H
#define VQTCLI_SIM_TEST_SERVICE_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/service_options.h"

namespace vqtsim {

// What the service saw, in the order it saw it.
struct Event {
  // kDrop: the service ended the connection for misbehaving (kDisconnect follows).
  enum class Kind { kConnect, kLine, kDisconnect, kDrop };
  Kind kind;
  int connection;    // 1 for the first connection accepted, 2 for the next, ...
  std::string line;  // kLine: the line without its line feed (may hold any byte);
                     // kDrop: the reason, as in the transcript
};

class TestService {
 public:
  // Starts the service on a new temporary socket path with `options` (its socket_path is
  // ignored). Throws std::runtime_error when it cannot start.
  explicit TestService(ServiceOptions options = ServiceOptions());
  // Stops the service, closes every connection, removes the socket and its folder.
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  const std::string& path() const;

  // Changes, while it runs, the answer to one exact command line (any bytes, NUL included),
  // overriding the device model for that line.
  void SetReply(const std::string& line, const std::string& reply);
  // Replaces the faults; they apply from the next line the service reads.
  void SetFaults(const Faults& faults);
  // Runs `change` on the device model inside the service's thread, and waits for it.
  void WithDevice(const std::function<void(DeviceModel&)>& change);

  std::vector<Event> Events() const;
  // Every line received, over all connections, in order (empty lines included).
  std::vector<std::string> Lines() const;
  // The lines received on one connection.
  std::vector<std::string> Lines(int connection) const;
  // Lines received, without the empty lines that learn the prompt.
  std::vector<std::string> Commands() const;
  int ConnectionCount() const;      // accepted so far
  int OpenConnectionCount() const;  // accepted and not yet closed by either side
  // Waits until OpenConnectionCount() == n; false when `timeout` passed first. The service
  // sees a client's close only when it next polls, so tests that check for closed
  // connections wait for it.
  bool WaitForOpenConnections(int n,
                              std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  void ClearEvents();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Sets VQT_CLI_SOCKET for its lifetime, and restores what was there before.
class ScopedSocketPath {
 public:
  explicit ScopedSocketPath(const std::string& path);
  ~ScopedSocketPath();
  ScopedSocketPath(const ScopedSocketPath&) = delete;
  ScopedSocketPath& operator=(const ScopedSocketPath&) = delete;

 private:
  bool had_value_;
  std::string old_value_;
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_TEST_SERVICE_H
