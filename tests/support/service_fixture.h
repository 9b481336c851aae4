// One stand-in CLI service per test suite, with VQT_CLI_SOCKET pointing the library at it:
// starting a service is cheap, but every device object costs two 100 ms quiet periods, so
// suites share the service and keep their objects few.
#ifndef VQTCLI_TESTS_SUPPORT_SERVICE_FIXTURE_H
#define VQTCLI_TESTS_SUPPORT_SERVICE_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vqtcli/k7_cli.h>

#include "tests/support/socket_path_override.h"
#include "tests/support/test_service.h"

namespace vqttest {

class ServiceFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = std::make_unique<TestService>();
    socket_ = std::make_unique<SocketPathOverride>(service_->path());
  }
  static void TearDownTestSuite() {
    socket_.reset();
    service_.reset();
  }
  // Every test starts with no connection open (earlier tests' closes seen) and no events.
  void SetUp() override {
    service().SetFaults(vqtsim::Faults());
    ASSERT_TRUE(service().WaitForOpenConnections(0));
    service().ClearEvents();
  }

  static TestService& service() { return *service_; }
  // The connection most recently accepted (connections are numbered from 1).
  static int NewestConnection() { return service_->ConnectionCount(); }

  // Makes the service close every connection once it has read `lines` lines on it, counted
  // from its connect, the last one unanswered; the next line written there then fails. A
  // freshly built device object has sent one line: the empty line that learns the prompt.
  static void CloseConnectionsAfter(int lines) {
    vqtsim::Faults faults;
    faults.close_after_lines = lines;
    service_->SetFaults(faults);
  }

  // Makes every exchange of `line` fail: the service answers it with a flood longer than a read
  // may take in. The connection is closed behind the failure; the next command connects anew.
  static void BreakExchangesOf(const std::string& line) {
    vqtsim::Faults faults;
    faults.flood_bytes = K7_CLI_MAX_READ_BYTES + 1;
    faults.flood_line = line;
    service_->SetFaults(faults);
  }

 private:
  inline static std::unique_ptr<TestService> service_;
  inline static std::unique_ptr<SocketPathOverride> socket_;
};

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_SERVICE_FIXTURE_H
