// Input names of a megabyte, as a host that passes on a user's text might set them: judged on a
// thread with a small stack, rejected as the short names of the same shape are, and without a
// line to the service. The service runs in a process of its own, so that the test keeps its
// pace under valgrind.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/inputs.h>

#include "tests/support/read_outcome.h"
#include "tests/support/service_process.h"
#include "tests/support/small_stack.h"
#include "tests/support/socket_path_override.h"

namespace {

using vqttest::ReadOutcome;

struct Judged {
  std::string read;           // the outcome of tryToReadInputState()
  bool cli_check_passes;      // VQTCliInputReader::checkInputName() did not throw
  bool product_check_passes;  // nor did VQTInputReader::checkInputName()
};

Judged Judge(VQTCliInputReader& reader, const std::string& name) {
  Judged judged;
  reader.setInputName(name);
  judged.read = ReadOutcome(reader);
  judged.cli_check_passes = judged.product_check_passes = true;
  try {
    reader.checkInputName();
  } catch (const InvalidNameException&) {
    judged.cli_check_passes = false;
  }
  try {
    reader.VQTInputReader::checkInputName();
  } catch (const InvalidNameException&) {
    judged.product_check_passes = false;
  }
  return judged;
}

TEST(LongInputNames, FailLikeShortOnesOnASmallStackWithoutTraffic) {
  vqtsim::ServiceOptions options;
  options.replies = {{"status.device_info.slot[1].board_type", "K7SER"}};
  vqttest::ServiceProcess service(options);
  vqttest::SocketPathOverride env(service.path());
  const std::string digits(1000000, '7');
  struct Case {
    std::string long_name;
    std::string short_name;  // of the same shape
    bool passes_check;
  };
  const std::vector<Case> cases = {
      {digits + ".1", "99999999999.1", true},  // the slot does not fit an int
      {digits + "x", "123x", false},           // fails the pattern
      {digits, "12345", true},                 // fits the pattern, but holds no full stop
      {digits + "." + digits, "99999999999.99999999999", true},
      {digits + ".1\n", "1.1\n", false},
      {"x" + digits + ".1", "x1.1", false}};
  std::vector<std::pair<Judged, Judged>> judged;  // long, short
  {
    VQTCliInputReader reader;
    auto judge_all = [&] {
      for (const Case& c : cases) {
        Judged long_one = Judge(reader, c.long_name);
        judged.emplace_back(std::move(long_one), Judge(reader, c.short_name));
      }
    };
    vqttest::RunOnStackOf(vqttest::kSmallStackBytes, judge_all);
  }
  ASSERT_EQ(judged.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("the long name shaped like " + ::testing::PrintToString(cases[i].short_name));
    const auto& [long_one, short_one] = judged[i];
    EXPECT_EQ(long_one.read, "InvalidNameException");
    EXPECT_EQ(short_one.read, "InvalidNameException");
    EXPECT_EQ(long_one.cli_check_passes, cases[i].passes_check);
    EXPECT_EQ(short_one.cli_check_passes, cases[i].passes_check);
    EXPECT_EQ(long_one.product_check_passes, cases[i].passes_check);
    EXPECT_EQ(short_one.product_check_passes, cases[i].passes_check);
  }
  // The reader's own connection learnt its prompt, and nothing else reached the service.
  ASSERT_TRUE(service.WaitForOpenConnections(0));
  const std::vector<vqttest::Event> transcript = service.LineEvents();
  ASSERT_FALSE(transcript.empty());
  for (const vqttest::Event& line : transcript) {
    EXPECT_EQ(line.connection, 1) << "a lookup connection was opened";
    EXPECT_EQ(line.line, "");
  }
  EXPECT_TRUE(service.Commands().empty());
}

}  // namespace
