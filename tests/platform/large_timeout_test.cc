// The longest waits a caller can ask for (an int of milliseconds) must not overflow where they
// are converted: into the socket's send timeout (a timeval, whose time_t is 32 bits wide on
// the device) and into the waits for a reply.
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <vqtcli/k7_cli.h>

#include "tests/support/bound_socket.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_service.h"

namespace {

using vqttest::ScratchDir;

struct Timeout {
  const char* name;
  int ms;
  long seconds;
  long microseconds;
};

// Named in test listings by its name alone.
void PrintTo(const Timeout& timeout, std::ostream* out) { *out << timeout.name; }

class SendTimeoutTest : public ::testing::TestWithParam<Timeout> {};

// The service looks at the client's socket while the client learns the prompt (the test
// process holds both ends, and the client's socket is the only one with a send timeout), then
// ends its output at once. The prompt learning then ends on end of stream rather
// than on silence, without a prompt, so even the longest default wait ends, in a failed connect.
TEST_P(SendTimeoutTest, HandleDefaultBecomesTheSocketsSendTimeoutExactly) {
  const Timeout& timeout = GetParam();
  ScratchDir dir;
  const std::string path = dir.File("cli.socket");
  const int listener = vqttest::BoundSocket(path, 1);
  ASSERT_GE(listener, 0);
  timeval tv{};
  int found = 0;
  std::thread service([&] {
    int connection = accept(listener, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    for (int fd = 3; fd < 256; ++fd) {
      timeval seen{};
      socklen_t len = sizeof seen;
      if (getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &seen, &len) == 0 &&
          (seen.tv_sec != 0 || seen.tv_usec != 0)) {
        tv = seen;
        ++found;
      }
    }
    shutdown(connection, SHUT_WR);
    char sink[64];
    while (read(connection, sink, sizeof sink) > 0) {
    }
    close(connection);
  });

  k7_cli_handle* handle = k7_cli_initialise(path.c_str(), timeout.ms);
  EXPECT_EQ(handle, nullptr) << "no prompt came";
  service.join();
  ASSERT_EQ(found, 1);
  EXPECT_EQ(static_cast<long>(tv.tv_sec), timeout.seconds);
  EXPECT_EQ(static_cast<long>(tv.tv_usec), timeout.microseconds);
  close(listener);
}

// Sub-second parts are whole multiples of 10 ms, which the kernel keeps exactly at the usual
// tick rates (100, 250, 1000 Hz).
INSTANTIATE_TEST_SUITE_P(
    Waits, SendTimeoutTest,
    ::testing::Values(Timeout{"OneAndAHalfSeconds", 1500, 1, 500000},
                      Timeout{"NearlyTheLargestInt", 2147483500, 2147483, 500000},
                      Timeout{"LargestIntInTensOfMs", INT_MAX - INT_MAX % 10, 2147483, 640000}),
    [](const ::testing::TestParamInfo<Timeout>& param_info) {
      return std::string(param_info.param.name);
    });

// A query with the longest wait waits for a reply that comes late instead of giving up at once
// (as a wait converted to zero or to a negative number would). The service answers 300 ms
// late: later than the handle's own wait, so that only the longest wait can see the reply.
TEST(LongestWaitTest, QueryWaitsForALateReply) {
  vqtsim::ServiceOptions late;
  late.replies["status.sio1.input_2"] = "late reply";
  late.faults.late_ms = 300;
  vqttest::TestService service(late);
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
  ASSERT_NE(handle, nullptr);
  char* reply = nullptr;
  const int result = k7_cli_query(handle, "status.sio1.input_2", &reply, INT_MAX);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(std::string(reply), "late reply");
  std::free(reply);
  k7_cli_shutdown(&handle);
}

}  // namespace
