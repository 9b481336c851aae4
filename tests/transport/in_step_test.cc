// Staying in step with a service that pauses, greets late or writes its replies in pieces, and
// with a host whose standard descriptors are closed: the prompt learnt is the prompt, every
// reply is its own command's, a device object takes only a reply that ended on the prompt, and
// nothing the host prints reaches the service. The services run in processes of their own, so
// that their pauses are theirs alone.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/cli_commander.h>
#include <vqtcli/inputs.h>
#include <vqtcli/k7_cli.h>

#include "cli/k7_cli_handle.h"
#include "cli/line_exchange.h"
#include "tests/support/open_fds.h"
#include "tests/support/service_process.h"
#include "tests/support/socket_path_override.h"

namespace {

using vqttest::OpenDescriptorCount;
using vqttest::ServiceProcess;
using Lines = std::vector<std::string>;

const std::string kPrompt = vqtsim::ServiceOptions().prompt;
const std::string kBoardLine = "status.device_info.slot[1].board_type";

// Unknown lines are answered "re:" and the line; slot 1 holds a serial card, its input 2 high.
vqtsim::ServiceOptions Echoing(const vqtsim::Faults& faults = vqtsim::Faults()) {
  vqtsim::ServiceOptions options;
  options.unknown_reply = "re:";
  options.device.cards = {{1, "K7SER"}};
  options.device.inputs = {{{1, 2}, "high"}};
  options.faults = faults;
  return options;
}

// The reply, "<failed>" when the query failed; *in_step tells whether the handle stayed open.
std::string Query(k7_cli_handle* handle, const std::string& command, bool* in_step = nullptr) {
  char* reply = nullptr;
  if (!k7_cli_query(handle, command.c_str(), &reply, 0)) return "<failed>";
  std::string text(reply);
  std::free(reply);
  if (in_step != nullptr) *in_step = handle->fd != -1;
  return text;
}

struct GreetingCase {
  const char* name;
  std::vector<std::size_t> pauses;  // offsets into "Device CLI ready.\n" and "\ncli> "
  int late_ms;
};

void PrintTo(const GreetingCase& c, std::ostream* os) { *os << c.name; }

class UnsteadyGreeting : public ::testing::TestWithParam<GreetingCase> {};

// Whatever the greeting's rest does to the answer to the empty line, the prompt learnt is the
// prompt, and the connection serves in step: the device objects' lookup and read included.
TEST_P(UnsteadyGreeting, NeverPoisonsThePrompt) {
  vqtsim::Faults faults;
  faults.greeting_pauses = GetParam().pauses;
  faults.greeting_pause_ms = 150;
  faults.late_greeting_ms = GetParam().late_ms;
  ServiceProcess service(Echoing(faults));
  vqttest::SocketPathOverride env(service.path());
  const int baseline = OpenDescriptorCount();
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
  ASSERT_NE(handle, nullptr) << "errno " << errno;
  EXPECT_EQ(handle->prompt, kPrompt);
  bool in_step = false;
  EXPECT_EQ(Query(handle, "x", &in_step), "re:x");
  EXPECT_TRUE(in_step);
  EXPECT_EQ(Query(handle, "y", &in_step), "re:y");
  EXPECT_TRUE(in_step);
  k7_cli_shutdown(&handle);
  {
    VQTCliInputReader reader("1.2");
    EXPECT_EQ(reader.tryToReadInputState(), "high");
  }
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  // The empty line, and a second one where the answer to the first showed a sign.
  const Lines first = service.Lines(1);
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(Lines(first.end() - 2, first.end()), (Lines{"x", "y"}));
  EXPECT_LE(first.size(), 4u);
  for (std::size_t i = 0; i + 2 < first.size(); ++i) EXPECT_EQ(first[i], "") << i;
}

INSTANTIATE_TEST_SUITE_P(
    Greetings, UnsteadyGreeting,
    ::testing::Values(GreetingCase{"paused_before_it", {0}, 0},
                      GreetingCase{"paused_after_a_byte", {1}, 0},
                      GreetingCase{"paused_in_it", {9}, 0},
                      GreetingCase{"paused_before_its_prompt", {18}, 0},
                      GreetingCase{"paused_in_its_prompt", {20}, 0},
                      GreetingCase{"paused_before_its_last_byte", {23}, 0},
                      GreetingCase{"paused_after_it", {24}, 0},
                      GreetingCase{"late_by_150_ms", {}, 150},
                      GreetingCase{"late_by_250_ms", {}, 250}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct PromptCase {
  const char* name;
  std::string prompt;
  int empty_lines;  // what the connect writes
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class HealthyPrompt : public ::testing::TestWithParam<PromptCase> {};

// A healthy service's connect writes one empty line; a prompt that itself shows a sign is
// checked with a second one, whose answer ends on it at once.
TEST_P(HealthyPrompt, IsLearntWithOneEmptyLineOrConfirmedWithASecond) {
  vqtsim::ServiceOptions options = Echoing();
  options.prompt = GetParam().prompt;
  ServiceProcess service(options);
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 100);
  ASSERT_NE(handle, nullptr) << "errno " << errno;
  EXPECT_EQ(handle->prompt, GetParam().prompt);
  bool in_step = false;
  EXPECT_EQ(Query(handle, "x", &in_step), "re:x");
  EXPECT_TRUE(in_step);
  k7_cli_shutdown(&handle);
  Lines expected(GetParam().empty_lines, "");
  expected.push_back("x");
  EXPECT_EQ(service.Lines(1), expected);
}

INSTANTIATE_TEST_SUITE_P(Prompts, HealthyPrompt,
                         ::testing::Values(PromptCase{"plain", kPrompt, 1},
                                           PromptCase{"shell", "$ ", 1},
                                           PromptCase{"repeated_tail", "\n> > ", 2},
                                           PromptCase{"same_at_both_ends", " > ", 2}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Replies written as a program that prints line by line writes them, each holding the prompt's
// text: each is cut there and is its own command's, and the connection stays in step, at one
// quiet period each. In four parts of 250 queries.
class RepliesInPieces : public ::testing::TestWithParam<int> {};

TEST_P(RepliesInPieces, EachReplyIsItsOwn) {
  vqtsim::ServiceOptions options;
  options.prompt = "(dev) ";
  options.unknown_reply = "echo\n";
  options.faults.write_in_pieces = true;
  options.faults.piece_pause_ms = 1;
  ServiceProcess service(options);
  // A quiet period well above the pauses between the pieces, and short enough for 250 of them.
  k7_cli_handle* handle = k7_cli_initialise(service.path().c_str(), 40);
  ASSERT_NE(handle, nullptr) << "errno " << errno;
  Lines sent;
  int not_their_own = 0;
  for (int i = 0; i < 250; ++i) {
    const std::string n = std::to_string(GetParam() * 250 + i);
    sent.push_back("a" + n + " (dev) b" + n);
    bool in_step = false;
    const std::string reply = Query(handle, sent.back(), &in_step);
    if (reply != "echo\na" + n + " " || !in_step) {
      ++not_their_own;
      ADD_FAILURE() << "query " << n << ": " << reply << (in_step ? "" : ", out of step");
    }
  }
  k7_cli_shutdown(&handle);
  EXPECT_EQ(not_their_own, 0);
  EXPECT_EQ(service.Commands(), sent);
  EXPECT_EQ(service.Lines(1).size(), sent.size() + 1) << "all on the first connection";
}

INSTANTIATE_TEST_SUITE_P(Parts, RepliesInPieces, ::testing::Values(0, 1, 2, 3));

// The device objects take only a reply that ended on the prompt; a raw query returns what
// came, as documented.
struct RefusedCase {
  const char* name;
  vqtsim::ServiceOptions options;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

vqtsim::ServiceOptions WithReply(const std::string& line, const std::string& reply) {
  vqtsim::ServiceOptions options = Echoing();
  options.replies[line] = reply;
  return options;
}

vqtsim::ServiceOptions WithFaults(void (*change)(vqtsim::Faults&)) {
  vqtsim::Faults faults;
  change(faults);
  return Echoing(faults);
}

class CardLookupRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CardLookupRefuses, AReplyThatDidNotEndOnThePrompt) {
  ServiceProcess service(GetParam().options);
  vqttest::SocketPathOverride env(service.path());
  const int baseline = OpenDescriptorCount();
  CardInfoProvider provider;
  std::string name = "before";
  ::testing::internal::CaptureStdout();
  try {
    provider.get_board_name(1, name);
    ADD_FAILURE() << "took a board name: " << name;
  } catch (const CommandFailureException& failure) {
    EXPECT_EQ(failure.message, vqtcli::NoAnswerMessage(kBoardLine));
    EXPECT_EQ(failure.command, kBoardLine);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "no unknown board to tell of";
  EXPECT_EQ(name, "before");
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  EXPECT_EQ(service.Commands(), Lines{kBoardLine});
}

INSTANTIATE_TEST_SUITE_P(
    Replies, CardLookupRefuses,
    ::testing::Values(
        RefusedCase{"prompt_text_inside", WithReply(kBoardLine, "K7SER" + kPrompt + " sio")},
        RefusedCase{"late", WithFaults([](vqtsim::Faults& f) { f.late_ms = 150; })},
        RefusedCase{"closed_unanswered",
                    WithFaults([](vqtsim::Faults& f) { f.close_after_lines = 2; })},
        // Two pauses, one before the empty line is written and one after: the piece of the
        // greeting between them is learnt as the prompt, which no sign shows, and the reply
        // then never ends on it.
        RefusedCase{"greeting_paused_twice", WithFaults([](vqtsim::Faults& f) {
                      f.greeting_pauses = {5, 12};
                      f.greeting_pause_ms = 150;
                    })}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(InputRead, RefusesAReplyCutAtThePromptsTextWhereARawQueryReturnsIt) {
  ServiceProcess service(WithReply("status.sio1.input_2", "high" + kPrompt + "low"));
  vqttest::SocketPathOverride env(service.path());
  VQTCliInputReader reader("1.2");
  try {
    reader.tryToReadInputState();
    ADD_FAILURE() << "took a level";
  } catch (const CommandFailureException& failure) {
    EXPECT_EQ(failure.message, vqtcli::NoAnswerMessage("status.sio1.input_2"));
  }
  VQTCliCliCommander commander;
  EXPECT_EQ(commander.tryToQueryCliCommand("status.sio1.input_2"), "high");
  EXPECT_EQ(commander.tryToQueryCliCommand("x"), "re:x") << "in step on the same connection";
  ASSERT_TRUE(service.WaitForOpenConnections(2));
  // The reader's connection, the lookup's, the commander's: no reconnect.
  EXPECT_EQ(service.Lines(3), (Lines{"", "status.sio1.input_2", "x"}));
}

// A host started with some of its standard descriptors closed, as some service managers start
// daemons. Two connections are open while it writes to standard output and error and the
// library prints its diagnostic line: none of it may reach the service.
class ClosedStandardDescriptors : public ::testing::TestWithParam<std::vector<int>> {};

TEST_P(ClosedStandardDescriptors, NeverCarryTheHostsOutputToTheService) {
  vqtsim::ServiceOptions options = Echoing();
  options.device.cards[9] = "K7XXX";
  ServiceProcess service(options);
  vqttest::SocketPathOverride env(service.path());
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int fd : GetParam()) close(fd);
    k7_cli_handle* first = k7_cli_initialise(service.path().c_str(), 100);
    k7_cli_handle* second = k7_cli_initialise(service.path().c_str(), 100);
    if (first == nullptr || second == nullptr) _exit(10);
    for (const k7_cli_handle* handle : {first, second}) {
      if (handle->fd <= STDERR_FILENO) _exit(11);
      if ((fcntl(handle->fd, F_GETFD) & FD_CLOEXEC) == 0) _exit(12);
    }
    // What the host prints, and the library's own line for an unknown card.
    std::printf("host output\n");
    std::fflush(stdout);
    std::cout << "host stream" << std::endl;
    std::cerr << "host error" << std::endl;
    if (write(STDOUT_FILENO, "raw output\n", 11) < 0 && errno != EBADF) _exit(13);
    if (write(STDERR_FILENO, "raw error\n", 10) < 0 && errno != EBADF) _exit(14);
    std::string name;
    if (CardInfoProvider().get_board_name(9, name)) _exit(15);
    std::cout << std::flush;
    if (Query(first, "one") != "re:one" || Query(second, "two") != "re:two") _exit(16);
    k7_cli_shutdown(&first);
    k7_cli_shutdown(&second);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(service.WaitForOpenConnections(0));
  EXPECT_EQ(service.Lines(1), (Lines{"", "one"}));
  EXPECT_EQ(service.Lines(2), (Lines{"", "two"}));
  EXPECT_EQ(service.Lines(3), (Lines{"", "status.device_info.slot[9].board_type"}));
  EXPECT_EQ(service.Lines().size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Closed, ClosedStandardDescriptors,
                         ::testing::Values(std::vector<int>{0, 1, 2}, std::vector<int>{1},
                                           std::vector<int>{2}, std::vector<int>{0}));

}  // namespace
