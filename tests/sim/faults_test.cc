// The faults the stand-in service commits on request.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/sim/raw_client.h"
#include "tests/support/test_service.h"

namespace {

using vqttest::RawClient;

const std::string kGreeting = "Device CLI ready.\n";
const std::string kPrompt = "\ncli> ";

struct WrittenCase {
  const char* name;
  vqtsim::Faults faults;
  std::string on_connect;  // all that is written after the connect
  std::string on_line;     // all that is written after the line "x"
};

void PrintTo(const WrittenCase& c, std::ostream* os) { *os << c.name; }

class WrittenBytes : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenBytes, AreExactlyWhatTheFaultMakes) {
  vqtsim::ServiceOptions options;
  options.faults = GetParam().faults;
  vqttest::TestService service(options);
  RawClient client(service.path());
  EXPECT_EQ(client.ReadUntilQuiet(), GetParam().on_connect);
  client.Send("x\n");
  EXPECT_EQ(client.ReadUntilQuiet(), GetParam().on_line);
  EXPECT_EQ(service.Lines(), std::vector<std::string>{"x"});
}

vqtsim::Faults NoPrompt() {
  vqtsim::Faults faults;
  faults.no_prompt = true;
  return faults;
}
vqtsim::Faults AfterPrompt() {
  vqtsim::Faults faults;
  faults.after_prompt = "junk";
  return faults;
}
vqtsim::Faults Silent() {
  vqtsim::Faults faults;
  faults.silent = true;
  return faults;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WrittenBytes,
    ::testing::Values(WrittenCase{"none", vqtsim::Faults(), kGreeting + kPrompt,
                                  "Error: unknown command: x" + kPrompt},
                      WrittenCase{"no_prompt", NoPrompt(), kGreeting, "Error: unknown command: x"},
                      WrittenCase{"after_prompt", AfterPrompt(), kGreeting + kPrompt + "junk",
                                  "Error: unknown command: x" + kPrompt + "junk"},
                      WrittenCase{"silent", Silent(), "", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Faults, SplitPromptComesInTwoWrites) {
  vqtsim::ServiceOptions options;
  options.faults.split_prompt = true;
  options.faults.split_pause_ms = 300;
  options.faults.after_prompt = "!";
  vqttest::TestService service(options);
  RawClient client(service.path());
  EXPECT_EQ(client.ReadOnce(), kGreeting + "\ncl");
  EXPECT_EQ(client.ReadOnce(), "i> !");
}

TEST(Faults, CloseAfterLinesLeavesTheLastLineUnanswered) {
  vqttest::TestService service;
  vqtsim::Faults faults;
  faults.close_after_lines = 2;
  service.SetFaults(faults);
  RawClient client(service.path());
  client.ReadUntil(kPrompt);
  client.Send("\nfirst\nsecond\n");
  EXPECT_EQ(client.ReadUntilQuiet(), kPrompt);
  EXPECT_TRUE(client.WaitForClose());
  EXPECT_TRUE(service.WaitForOpenConnections(0));
  EXPECT_EQ(service.Lines(), (std::vector<std::string>{"", "first"}));
}

TEST(Faults, DelayedAnswerDoesNotHoldUpOtherClients) {
  vqtsim::ServiceOptions options;
  options.faults.delay_ms = 1000;
  vqttest::TestService service(options);
  RawClient waiting(service.path());
  waiting.ReadUntil(kPrompt);
  waiting.Send("x\n");
  RawClient other(service.path());
  EXPECT_EQ(other.ReadUntil(kPrompt), kGreeting + kPrompt);
  EXPECT_FALSE(waiting.HasInput());
  EXPECT_EQ(waiting.ReadUntil(kPrompt), "Error: unknown command: x" + kPrompt);
}

}  // namespace
