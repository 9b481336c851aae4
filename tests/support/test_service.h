// A stand-in CLI service in a thread of the test: the simulator's service (sim/service/) on a
// fresh socket, recording everything it sees.
//
//   vqttest::TestService service;                      // listening when the constructor returns
//   vqttest::SocketPathOverride env(service.path());   // VQT_CLI_SOCKET for the library
//   service.SetReply("status.sio1.input_2", "high");
//   ... use the library ...
//   EXPECT_EQ(service.Lines(), (std::vector<std::string>{"", "status.sio1.input_2"}));
//
// Its descriptors, allocations and thread are the test process's own: tests that count or
// limit those, that run under valgrind, or that kill the service use ServiceProcess instead
// (service_process.h).
#ifndef VQTCLI_TESTS_SUPPORT_TEST_SERVICE_H
#define VQTCLI_TESTS_SUPPORT_TEST_SERVICE_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/device/device_model.h"
#include "sim/service/service_options.h"
#include "tests/support/service_events.h"
#include "tests/support/wait_for.h"

namespace vqttest {

class TestService : public RecordedService {
 public:
  // Starts the service on a new temporary socket path with `options` (its socket_path is
  // ignored). Throws std::runtime_error when it cannot start.
  explicit TestService(vqtsim::ServiceOptions options = vqtsim::ServiceOptions());
  // Stops the service, closes every connection, removes the socket and its folder.
  ~TestService() override;
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  const std::string& path() const;

  // Changes, while it runs, the answer to one exact command line (any bytes, NUL included),
  // overriding the device model for that line.
  void SetReply(const std::string& line, const std::string& reply);
  // Replaces the faults; they apply from the next line the service reads.
  void SetFaults(const vqtsim::Faults& faults);
  // Runs `change` on the device model inside the service's thread, and waits for it.
  void WithDevice(const std::function<void(vqtsim::DeviceModel&)>& change);

  std::vector<Event> Events() const override;
  int ConnectionCount() const;      // accepted so far
  int OpenConnectionCount() const;  // accepted and not yet closed by either side
  // Waits until OpenConnectionCount() == n; false when `bound` passed first. The service
  // sees a client's close only when it next polls, so tests that check for closed
  // connections wait for it.
  bool WaitForOpenConnections(int n, std::chrono::milliseconds bound = kGenerousBound) const;
  void ClearEvents();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_TEST_SERVICE_H
