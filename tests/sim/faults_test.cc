// The faults the stand-in service commits on request.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "tests/sim/raw_client.h"
#include "tests/support/service_process.h"
#include "tests/support/test_service.h"
#include "tests/support/wait_for.h"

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

// No faults but the one that `change` makes.
template <typename Change>
vqtsim::Faults Only(Change change) {
  vqtsim::Faults faults;
  change(faults);
  return faults;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WrittenBytes,
    ::testing::Values(WrittenCase{"none", vqtsim::Faults(), kGreeting + kPrompt,
                                  "Error: unknown command: x" + kPrompt},
                      WrittenCase{"no_prompt", Only([](auto& f) { f.no_prompt = true; }), kGreeting,
                                  "Error: unknown command: x"},
                      WrittenCase{"after_prompt", Only([](auto& f) { f.after_prompt = "junk"; }),
                                  kGreeting + kPrompt + "junk",
                                  "Error: unknown command: x" + kPrompt + "junk"},
                      WrittenCase{"silent", Only([](auto& f) { f.silent = true; }), "", ""},
                      WrittenCase{"greeting_flood",
                                  Only([](auto& f) { f.greeting_flood_bytes = 30; }),
                                  "abcdefghijklmnopqrstuvwxyzabcd" + kGreeting + kPrompt,
                                  "Error: unknown command: x" + kPrompt}),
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

// A service paused while it greets: the greeting and its prompt stop at each offset, and a
// line that comes meanwhile is answered behind them.
TEST(Faults, GreetingPausesAtEachOffsetAndAnswersBehindIt) {
  vqtsim::ServiceOptions options;
  options.faults.greeting_pauses = {12, 5};
  options.faults.greeting_pause_ms = 300;
  vqttest::TestService service(options);
  RawClient client(service.path());
  EXPECT_EQ(client.ReadOnce(), "Devic");
  client.Send("x\n");
  EXPECT_EQ(client.ReadOnce(), "e CLI r");
  // The rest comes after the second pause, which a quiet period as long as it would cut short:
  // its first bytes are waited for as such.
  std::string rest = client.ReadOnce();
  rest += client.ReadUntilQuiet();
  EXPECT_EQ(rest, "eady.\n" + kPrompt + "Error: unknown command: x" + kPrompt);
}

// A CLI started for each connection: nothing until it greets, and lines wait behind it.
TEST(Faults, LateGreetingComesAfterItsTimeAndLinesWaitBehindIt) {
  vqtsim::ServiceOptions options;
  options.faults.late_greeting_ms = 300;
  vqttest::TestService service(options);
  const auto start = std::chrono::steady_clock::now();
  RawClient client(service.path());
  client.Send("x\n");
  const std::string first = client.ReadOnce();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(first + client.ReadUntilQuiet(),
            kGreeting + kPrompt + "Error: unknown command: x" + kPrompt);
  EXPECT_EQ(service.Lines(), std::vector<std::string>{"x"});
}

// As a program that prints line by line writes: each line's text, its line feed and the
// prompt in writes of their own.
TEST(Faults, PiecesWriteEachLineItsLineFeedAndThePromptApart) {
  vqtsim::ServiceOptions options;
  options.faults.write_in_pieces = true;
  options.faults.piece_pause_ms = 200;
  options.replies["x"] = "one\ntwo";
  vqttest::TestService service(options);
  RawClient client(service.path());
  EXPECT_EQ(client.ReadOnce(), "Device CLI ready.");
  EXPECT_EQ(client.ReadOnce(), "\n");
  EXPECT_EQ(client.ReadOnce(), kPrompt);
  client.Send("x\n");
  for (const char* piece : {"one", "\n", "two", "\ncli> "}) EXPECT_EQ(client.ReadOnce(), piece);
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

// A service that never goes quiet: its bytes come on a timer, in place of the greeting and of
// every answer, and the lines it reads are still recorded.
TEST(Faults, RestlessServiceWritesOnATimerAndAnswersNothing) {
  vqtsim::ServiceOptions options;
  options.faults.restless_bytes = "x";
  options.faults.restless_ms = 20;
  vqttest::TestService service(options);
  const auto start = std::chrono::steady_clock::now();
  RawClient client(service.path());
  client.Send("sim.resets\n");
  std::string seen;
  for (std::string got; seen.size() < 5 && !(got = client.ReadOnce()).empty();) seen += got;
  ASSERT_GE(seen.size(), 5u) << "it went quiet: " << seen;
  // The first at the connect, then one every 20 ms at the soonest.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4 * 20));
  EXPECT_EQ(seen.find_first_not_of('x'), std::string::npos) << seen;
  EXPECT_TRUE(vqttest::WaitFor([&] { return service.Lines().size() == 1; }));
  EXPECT_EQ(service.Lines(), std::vector<std::string>{"sim.resets"});
}

// The service's own commands that shape one answer.
TEST(Faults, ShapedAnswersAreWrittenAsAsked) {
  vqttest::TestService service;
  RawClient client(service.path());
  client.ReadUntil(kPrompt);
  const std::string flood = client.Exchange("sim.flood 100000");
  EXPECT_EQ(flood.size(), 100000u);
  EXPECT_EQ(flood.substr(0, 28), "abcdefghijklmnopqrstuvwxyzab");
  EXPECT_EQ(flood.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Exchange("sim.drip 20 abc"), "abc");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3 * 20))
      << "one byte every 20 ms";

  // Not even a prompt for the first line: the first prompt to come is the second line's.
  client.Send("sim.unanswered\nsim.resets\n");
  EXPECT_EQ(client.ReadUntil(kPrompt), "0" + kPrompt);
  EXPECT_EQ(service.Commands(), (std::vector<std::string>{"sim.flood 100000", "sim.drip 20 abc",
                                                          "sim.unanswered", "sim.resets"}));
}

TEST(Faults, UnknownLinesGetTheReplyPrefixAndTheLine) {
  vqtsim::ServiceOptions options;
  options.unknown_reply = "re:";
  vqttest::TestService service(options);
  RawClient client(service.path());
  client.ReadUntil(kPrompt);
  EXPECT_EQ(client.Exchange("no.such.command"), "re:no.such.command");
  EXPECT_EQ(client.Exchange("sim.resets"), "0") << "the simulator's own commands still answer";
}

// A service that dies in the middle of a reply: what it wrote of the reply, then the end of the
// stream, and nothing accepts on the path any more. Only in a process of its own.
TEST(Faults, CrashEndsTheServiceInTheMiddleOfAReply) {
  vqtsim::ServiceOptions options;
  options.replies["crash"] = "partial";
  options.faults.crash_line = "crash";
  vqttest::ServiceProcess service(options);
  RawClient client(service.path());
  client.ReadUntil(kPrompt);
  client.Send("crash\n");
  EXPECT_EQ(client.ReadUntil(kPrompt), "partial");
  EXPECT_TRUE(client.WaitForClose());
  // The dying process closes its listener a moment after the connection.
  EXPECT_TRUE(
      vqttest::WaitFor([&] { return vqttest::TryConnect(service.path()) == ECONNREFUSED; }));
  EXPECT_EQ(service.Commands(), std::vector<std::string>{"crash"});
}

}  // namespace
