// The stand-in service in its two forms, in a thread of the test (TestService) and in a process
// of its own (ServiceProcess, which hands the options to vqt-test-sim on its command line):
// given the same options, a client reads the same bytes from both, and both record the same
// lines, and the same drops with their reasons.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/service/service_options.h"
#include "tests/sim/raw_client.h"
#include "tests/support/service_process.h"
#include "tests/support/test_service.h"

namespace {

using vqttest::RawClient;

struct FormCase {
  const char* name;
  vqtsim::ServiceOptions options;
  std::vector<std::string> lines;  // sent one at a time, each answer read up to the prompt
  std::size_t read_bytes = 0;      // > 0: instead, this many bytes are read after the connect
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

// All that a client reads from the service at `path`.
std::string Session(const std::string& path, const FormCase& c) {
  const std::string& prompt = c.options.prompt;
  RawClient client(path);
  std::string seen;
  if (c.read_bytes > 0) {
    for (std::string got; seen.size() < c.read_bytes && !(got = client.ReadOnce()).empty();) {
      seen += got;
    }
    return seen.substr(0, c.read_bytes);
  }
  seen = client.ReadUntil(prompt);
  for (const std::string& line : c.lines) {
    client.Send(line + "\n");
    seen += client.ReadUntil(prompt);
  }
  return seen;
}

class ServiceForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(ServiceForms, GiveTheSameBytesAndRecordTheSameLines) {
  const FormCase& c = GetParam();
  vqttest::TestService thread(c.options);
  vqttest::ServiceProcess process(c.options);
  const std::string in_thread = Session(thread.path(), c);
  const std::string in_process = Session(process.path(), c);
  EXPECT_FALSE(in_thread.empty());
  EXPECT_EQ(in_process, in_thread);
  ASSERT_TRUE(thread.WaitForOpenConnections(0));
  ASSERT_TRUE(process.WaitForOpenConnections(0));
  EXPECT_EQ(process.Lines(), thread.Lines());
}

vqtsim::ServiceOptions Texts() {
  vqtsim::ServiceOptions options;
  options.greeting = std::string("-\x01\\ \0end\n", 9);  // a leading dash, a backslash, a NUL
  options.prompt = "\n-# ";
  options.faults.after_prompt = "\x7f~";
  return options;
}

vqtsim::ServiceOptions Answers() {
  vqtsim::ServiceOptions options;
  options.unknown_reply = "-re:\\";
  options.replies = {{"raw", std::string("a\0b\n", 4)}, {std::string("n\0l", 3), "nul line"}};
  return options;
}

vqtsim::ServiceOptions Device() {
  vqtsim::ServiceOptions options;
  options.device = {{{1, "K7SER"}, {2, "K7ETH"}}, {{{1, 2}, "high"}}, {{"relay1", "open"}}};
  return options;
}

vqtsim::ServiceOptions Pacing() {
  vqtsim::ServiceOptions options;
  options.faults.split_prompt = true;
  options.faults.split_pause_ms = 10;
  options.faults.delay_ms = 5;
  options.faults.late_ms = 5;
  options.faults.flood_bytes = 70000;
  options.faults.flood_line = "x";
  options.faults.greeting_flood_bytes = 5;
  return options;
}

vqtsim::ServiceOptions Closing() {
  vqtsim::ServiceOptions options;
  options.faults.close_after_lines = 3;
  return options;
}

vqtsim::ServiceOptions Restless() {
  vqtsim::ServiceOptions options;
  options.faults.restless_bytes = "-\\\n";
  options.faults.restless_ms = 5;
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    Options, ServiceForms,
    ::testing::Values(FormCase{"texts", Texts(), {"sim.resets"}},
                      FormCase{"answers",
                               Answers(),
                               {"x", "raw", std::string("n\0l", 3), "\xff\xfe", "sim.resets"}},
                      FormCase{"device",
                               Device(),
                               {"status.device_info.slot[2].board_type", "status.sio1.input_2",
                                "sim.output relay1", "sim.card 1"}},
                      FormCase{"pacing", Pacing(), {"x", "y"}},
                      FormCase{"closing", Closing(), {"x", "y", "never answered"}},
                      FormCase{"restless", Restless(), {}, 9}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Each event as "KIND CONNECTION TEXT", TEXT being the line or a drop's reason.
std::vector<std::string> Shown(const std::vector<vqttest::Event>& events) {
  static const char* const kKinds[] = {"connect", "line", "disconnect", "drop"};
  std::vector<std::string> shown;
  for (const vqttest::Event& e : events) {
    shown.push_back(std::string(kKinds[static_cast<int>(e.kind)]) + " " +
                    std::to_string(e.connection) + " " + e.line);
  }
  return shown;
}

TEST(ServiceFormsDrop, RecordTheSameDropWithItsReason) {
  const vqtsim::ServiceOptions options;
  vqttest::TestService thread(options);
  vqttest::ServiceProcess process(options);
  for (const std::string& path : {thread.path(), process.path()}) {
    RawClient client(path);
    client.ReadUntil(options.prompt);
    client.Send(std::string(vqtsim::kMaxLineBytes + 1, 'x') + "\n");
    EXPECT_TRUE(client.WaitForClose()) << path;
  }
  ASSERT_TRUE(thread.WaitForOpenConnections(0));
  ASSERT_TRUE(process.WaitForOpenConnections(0));
  EXPECT_THAT(Shown(process.Events()),
              ::testing::ElementsAre("connect 1 ", "drop 1 line too long", "disconnect 1 "));
  EXPECT_EQ(Shown(process.Events()), Shown(thread.Events()));
}

}  // namespace
