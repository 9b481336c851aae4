// What keeps the service up against clients that misbehave: its line limit and its bound on
// the answers a client leaves unread.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/service_options.h"
#include "tests/sim/raw_client.h"
#include "tests/support/test_service.h"

namespace {

using vqttest::Event;
using vqttest::RawClient;

const std::string kPrompt = "\ncli> ";

// The reasons of the drops the service reported, in order.
std::vector<std::string> Drops(const vqttest::TestService& service) {
  std::vector<std::string> reasons;
  for (const Event& e : service.Events()) {
    if (e.kind == Event::Kind::kDrop) reasons.push_back(e.line);
  }
  return reasons;
}

// The service is still there for a client that behaves.
void ExpectStillServing(const vqttest::TestService& service) {
  RawClient other(service.path());
  other.ReadUntil(kPrompt);
  EXPECT_EQ(other.Exchange("sim.resets"), "0");
}

struct LineCase {
  const char* name;
  std::string sent;
  bool refused;
  std::string answered_first = "";  // the answers to the good lines before the long one
  std::vector<std::string> commands = {};
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineLimit : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineLimit, RefusesOnlyLinesOverIt) {
  vqttest::TestService service;
  RawClient client(service.path());
  client.ReadUntil(kPrompt);
  client.Send(GetParam().sent);
  if (GetParam().refused) {
    EXPECT_EQ(client.ReadUntil(vqtsim::kLineTooLongReply),
              GetParam().answered_first + vqtsim::kLineTooLongReply);
    EXPECT_TRUE(client.WaitForClose());
    EXPECT_EQ(Drops(service), std::vector<std::string>{"line too long"});
    EXPECT_EQ(service.Commands(), GetParam().commands);
  } else {
    const std::string answer = client.ReadUntil(kPrompt);
    ASSERT_GE(answer.size(), 24u);
    EXPECT_EQ(answer.compare(0, 24, "Error: unknown command: "), 0);
    EXPECT_EQ(answer.size(), 24 + vqtsim::kMaxLineBytes + kPrompt.size());
    EXPECT_EQ(Drops(service), std::vector<std::string>{});
  }
  ExpectStillServing(service);
}

const std::string kFull(vqtsim::kMaxLineBytes, 'x');

INSTANTIATE_TEST_SUITE_P(
    Lines, LineLimit,
    ::testing::Values(LineCase{"at_the_limit", kFull + "\n", false},
                      LineCase{"one_over_with_its_line_feed", kFull + "y\n", true},
                      LineCase{"one_over_without_a_line_feed", kFull + "y", true},
                      LineCase{"over_after_a_good_line", "sim.resets\n" + kFull + "yz", true,
                               "0" + kPrompt, {"sim.resets"}}));

// A client that keeps asking and never reads: without a bound, every answer would pile up in
// the service until memory runs out.
TEST(UnreadOutput, DropsAClientThatDoesNotRead) {
  vqttest::TestService service;
  const std::string big(1 << 20, 'b');
  service.SetReply("big", big);
  RawClient greedy(service.path());
  std::string lines;
  const std::size_t asked = vqtsim::kMaxUnreadOutputBytes / big.size() * 2;
  for (std::size_t i = 0; i < asked; ++i) lines += "big\n";
  greedy.Send(lines);
  ASSERT_TRUE(greedy.WaitForClose());
  EXPECT_EQ(Drops(service), std::vector<std::string>{"unread output over the limit"});
  // It was dropped once past the bound, long before its answers were all due.
  EXPECT_LE(service.Commands().size(), vqtsim::kMaxUnreadOutputBytes / big.size() + 1);
  ExpectStillServing(service);
}

// A client that asks for big answers and reads them is never dropped.
TEST(UnreadOutput, KeepsAClientThatReads) {
  vqttest::TestService service;
  const std::string big(1 << 20, 'b');
  service.SetReply("big", big);
  RawClient reader(service.path());
  reader.ReadUntil(kPrompt);
  // More in all than the bound, but never more than one answer unread at a time. (Sizes only:
  // a failure should not print megabytes.)
  for (std::size_t i = 0; i <= vqtsim::kMaxUnreadOutputBytes / big.size(); ++i) {
    const std::string answer = reader.Exchange("big");
    ASSERT_EQ(answer.size(), big.size()) << "answer " << i;
    ASSERT_EQ(answer.find_first_not_of('b'), std::string::npos) << "answer " << i;
  }
  EXPECT_EQ(Drops(service), std::vector<std::string>{});
}

}  // namespace
