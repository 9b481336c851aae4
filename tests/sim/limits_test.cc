// What keeps the service up against clients that misbehave: its line limit, its bound on the
// answers a client leaves unread, its bound on what all clients together hold, and its bound
// on connections.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/service/service_options.h"
#include "tests/sim/raw_client.h"
#include "tests/support/test_service.h"
#include "tests/support/wait_for.h"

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

// The connections the service dropped, in order.
std::vector<int> Dropped(const vqttest::TestService& service) {
  std::vector<int> connections;
  for (const Event& e : service.Events()) {
    if (e.kind == Event::Kind::kDrop) connections.push_back(e.connection);
  }
  return connections;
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
                      LineCase{"over_after_a_good_line",
                               "sim.resets\n" + kFull + "yz",
                               true,
                               "0" + kPrompt,
                               {"sim.resets"}}));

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
  // Not read until the service has dropped it: a read while it answers would make room for
  // more answers than a client that never reads leaves.
  ASSERT_TRUE(vqttest::WaitFor([&] { return !Drops(service).empty(); }));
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

// Clients that each send a line of 1,000,000 bytes and never its line feed, more of them than
// the service's bound on all clients together allows. The largest holders go; clients that hold
// less stay: one that behaves, one that has just been given a large answer (no longer held
// once read), and one halfway through a long line of its own.
TEST(HeldBytes, DropsTheLargestHoldersAndKeepsTheOthers) {
  vqttest::TestService service;
  const std::string big(std::size_t{8} << 20, 'b');
  service.SetReply("big", big);
  RawClient behaved(service.path());  // connection 1
  behaved.ReadUntil(kPrompt);
  RawClient reader(service.path());  // 2
  reader.ReadUntil(kPrompt);
  ASSERT_EQ(reader.Exchange("big").size(), big.size());
  RawClient halfway(service.path());  // 3
  halfway.ReadUntil(kPrompt);
  const std::string half_line(512 * 1024, 'h');
  halfway.Send(half_line);

  const std::size_t flooders = vqtsim::kMaxHeldBytes / 1000000 + 16;
  const std::string flood(1000000, 'x');
  std::vector<std::unique_ptr<RawClient>> clients;  // connections 4 and on
  for (std::size_t i = 0; i < flooders; ++i) {
    clients.push_back(std::make_unique<RawClient>(service.path()));
    try {
      clients.back()->Send(flood);
    } catch (const std::runtime_error&) {
      // Dropped while it was still sending.
    }
    ASSERT_EQ(behaved.Exchange("sim.resets"), "0") << "after flooder " << i;
  }

  const std::vector<std::string> reasons = Drops(service);
  EXPECT_FALSE(reasons.empty());
  for (const std::string& reason : reasons) EXPECT_EQ(reason, "service memory over the limit");
  for (int connection : Dropped(service)) EXPECT_GE(connection, 4);
  EXPECT_EQ(behaved.Exchange("sim.resets"), "0");
  EXPECT_EQ(reader.Exchange("sim.resets"), "0");
  halfway.Send("\n");
  const std::string answer = halfway.ReadUntil(kPrompt);
  EXPECT_EQ(answer.size(), 24 + half_line.size() + kPrompt.size());
  EXPECT_EQ(answer.compare(0, 24, "Error: unknown command: "), 0);
}

// Raises this process's descriptor limit to `wanted`; false when its hard limit is lower.
bool RaiseDescriptorLimit(rlim_t wanted) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
  if (files.rlim_cur >= wanted) return true;
  if (files.rlim_max < wanted) return false;
  files.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &files) == 0;
}

// One connection more than the service serves is told at once, by the end of its stream,
// and a place that frees is taken again.
TEST(ConnectionBound, DropsOneBeyondItAtOnce) {
  // Both ends of every connection are in this process.
  if (!RaiseDescriptorLimit(2 * vqtsim::kMaxConnections + 64)) {
    GTEST_SKIP() << "fewer descriptors than two per connection";
  }
  vqttest::TestService service;
  std::vector<std::unique_ptr<RawClient>> clients;
  for (std::size_t i = 0; i < vqtsim::kMaxConnections; ++i) {
    clients.push_back(std::make_unique<RawClient>(service.path()));
    ASSERT_EQ(clients.back()->ReadUntil(kPrompt), "Device CLI ready.\n" + kPrompt) << i;
  }
  {
    RawClient one_more(service.path());
    EXPECT_TRUE(one_more.WaitForClose());
  }
  EXPECT_EQ(Drops(service), std::vector<std::string>{"too many connections"});
  EXPECT_EQ(Dropped(service), std::vector<int>{static_cast<int>(vqtsim::kMaxConnections) + 1});
  EXPECT_EQ(clients.front()->Exchange("sim.resets"), "0");

  clients.front().reset();
  ASSERT_TRUE(service.WaitForOpenConnections(static_cast<int>(vqtsim::kMaxConnections) - 1));
  RawClient again(service.path());
  EXPECT_EQ(again.ReadUntil(kPrompt), "Device CLI ready.\n" + kPrompt);
  EXPECT_EQ(again.Exchange("sim.resets"), "0");
  EXPECT_EQ(Drops(service).size(), 1u);
}

}  // namespace
