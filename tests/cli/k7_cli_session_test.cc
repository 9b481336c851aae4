// The socket client against the stand-in service over a real socket: prompt learning, replies,
// the service's faults, reconnects, and the protections of the transport.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/k7_cli.h>

#include "cli/k7_cli_handle.h"
#include "tests/support/hand_made_handle.h"
#include "tests/support/open_fds.h"
#include "tests/support/test_service.h"
#include "tests/support/wait_for.h"

namespace {

using vqtsim::Faults;
using vqtsim::ServiceOptions;
using vqttest::OpenDescriptorCount;
using vqttest::TestService;
using Lines = std::vector<std::string>;

constexpr int kTimeoutMs = 100;

// Queries and returns the reply; "<failed>" when the query failed (errno kept).
std::string Query(k7_cli_handle* handle, const std::string& command, int timeout_ms = kTimeoutMs) {
  char* reply = nullptr;
  if (!k7_cli_query(handle, command.c_str(), &reply, timeout_ms)) return "<failed>";
  std::string text(reply);
  std::free(reply);
  return text;
}

class SessionTest : public ::testing::Test {
 protected:
  void Connect(const Faults& faults = Faults()) {
    service_.SetFaults(faults);
    handle_ = k7_cli_initialise(service_.path().c_str(), kTimeoutMs);
    ASSERT_NE(handle_, nullptr) << "errno " << errno;
  }
  void TearDown() override { k7_cli_shutdown(&handle_); }

  TestService service_;
  k7_cli_handle* handle_ = nullptr;
};

TEST_F(SessionTest, InitialiseLearnsThePromptWithOneEmptyLine) {
  Connect();
  EXPECT_STREQ(handle_->prompt, ServiceOptions().prompt.c_str());
  EXPECT_EQ(handle_->timeout_ms, kTimeoutMs);
  EXPECT_NE(fcntl(handle_->fd, F_GETFD) & FD_CLOEXEC, 0) << "children must not inherit it";
  EXPECT_EQ(service_.ConnectionCount(), 1);
  EXPECT_EQ(service_.Lines(1), Lines{""});
}

TEST_F(SessionTest, QueryReturnsTheTextBeforeThePromptUnchanged) {
  service_.SetReply("show", "line one\nline two");
  service_.SetReply("quiet", "");
  service_.SetReply("twice", "before\ncli> after");
  service_.SetReply("nul", std::string("ab\0cd", 5));
  service_.SetReply("big", std::string(1 << 20, 'b'));
  Connect();
  EXPECT_EQ(Query(handle_, "show"), "line one\nline two");
  EXPECT_EQ(Query(handle_, "quiet"), "");
  EXPECT_EQ(Query(handle_, "twice"), "before") << "cut at the prompt's first occurrence";
  EXPECT_EQ(Query(handle_, "big"), std::string(1 << 20, 'b'));
  EXPECT_EQ(Query(handle_, "show"), "line one\nline two") << "nothing fell out of step";
  EXPECT_EQ(Query(handle_, "nul"), "ab") << "a NUL ends the reply";
  EXPECT_EQ(handle_->fd, -1) << "the prompt behind the NUL is not seen: out of step";
  EXPECT_EQ(Query(handle_, "show"), "line one\nline two");
  EXPECT_EQ(service_.Lines(1), (Lines{"", "show", "quiet", "twice", "big", "show", "nul"}));
  EXPECT_EQ(service_.Lines(2), (Lines{"", "show"}));
}

TEST_F(SessionTest, SendWaitsForTheAnswerAndDropsIt) {
  service_.SetReply("act", "done");
  Connect();
  EXPECT_EQ(k7_cli_send(handle_, "act"), 1);
  EXPECT_EQ(k7_cli_send(handle_, ""), 1) << "an empty command is a lone line feed";
  EXPECT_EQ(Query(handle_, "act"), "done");
  EXPECT_EQ(service_.Lines(1), (Lines{"", "act", "", "act"}));
}

TEST_F(SessionTest, ServiceFaultsThatAreNotFailures) {
  service_.SetReply("cmd", "answer");
  Faults split;
  split.split_prompt = true;
  Connect(split);
  EXPECT_EQ(Query(handle_, "cmd"), "answer") << "a prompt split over two writes is found";

  Faults trailing;
  trailing.after_prompt = "junk";
  service_.SetFaults(trailing);
  EXPECT_EQ(Query(handle_, "cmd"), "answer");
  EXPECT_EQ(Query(handle_, "cmd"), "answer") << "bytes behind the prompt never reach a reply";

  Faults no_prompt;
  no_prompt.no_prompt = true;
  service_.SetFaults(no_prompt);
  EXPECT_EQ(Query(handle_, "cmd"), "answer") << "returned whole after a quiet period";
  EXPECT_EQ(handle_->fd, -1) << "out of step: the connection is closed behind the reply";
  EXPECT_EQ(service_.ConnectionCount(), 1);
}

// A reply that comes after the quiet period must not be taken for the next command's: the
// first exchange returns what had arrived (nothing) and closes its connection, the second gets
// its own reply on a new one.
TEST_F(SessionTest, LateAnswerIsNeverTakenForTheNextReply) {
  service_.SetReply("slow", "no such output");
  service_.SetReply("next", "next reply");
  Connect();
  Faults late;
  late.delay_ms = 150;
  service_.SetFaults(late);
  EXPECT_EQ(Query(handle_, "slow"), "");
  EXPECT_EQ(handle_->fd, -1);
  service_.SetFaults(Faults());
  EXPECT_EQ(Query(handle_, "next"), "next reply");
  EXPECT_EQ(service_.Lines(1), (Lines{"", "slow"}));
  EXPECT_EQ(service_.Lines(2), (Lines{"", "next"}));
}

// A service that gives no prompt would make every reply empty, every refusal an acceptance:
// such a connect fails, and nothing stays open.
TEST(EmptyPrompt, ServiceWithoutAPromptIsAFailedConnect) {
  struct Case {
    const char* name;
    Faults faults;
    std::string prompt;
  };
  Faults silent;
  silent.silent = true;
  Faults unanswered;
  unanswered.unanswered_empty_line = true;
  const Case cases[] = {
      {"silent throughout", silent, "\ncli> "},
      {"the empty line unanswered", unanswered, "\ncli> "},
      {"a NUL first", Faults(), std::string("\0cli> ", 6)},
  };
  for (const Case& c : cases) {
    ServiceOptions options;
    options.faults = c.faults;
    options.prompt = c.prompt;
    TestService service(options);
    const int fds_before = OpenDescriptorCount();
    errno = 0;
    EXPECT_EQ(k7_cli_initialise(service.path().c_str(), kTimeoutMs), nullptr) << c.name;
    EXPECT_EQ(errno, EIO) << c.name;
    // The service runs in this process: its end closes once it has seen ours.
    EXPECT_TRUE(service.WaitForOpenConnections(0)) << c.name;
    EXPECT_EQ(OpenDescriptorCount(), fds_before) << c.name;
    EXPECT_EQ(service.Lines(1), Lines{""}) << c.name;
  }
}

TEST_F(SessionTest, TimeoutZeroMeansTheHandlesDefaultForQueryButNoWaitForCommand) {
  service_.SetReply("slow", "late");
  Connect();
  Faults delayed;
  delayed.delay_ms = 40;
  service_.SetFaults(delayed);
  EXPECT_EQ(Query(handle_, "slow", 0), "late");

  char* reply = nullptr;
  delayed.delay_ms = 300;
  service_.SetFaults(delayed);
  ASSERT_EQ(k7_cli_command(handle_, "slow", &reply, 0), 1);
  EXPECT_STREQ(reply, "") << "only what had already arrived";
  std::free(reply);
}

TEST_F(SessionTest, CloseThenNextCommandConnectsAnewAndLearnsThePromptAgain) {
  service_.SetReply("cmd", "answer");
  Connect();
  EXPECT_EQ(k7_cli_close(handle_), 0);
  EXPECT_EQ(handle_->fd, -1);
  errno = 0;
  EXPECT_EQ(k7_cli_read_prompt(handle_), 0);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(Query(handle_, "cmd"), "answer");
  EXPECT_EQ(service_.ConnectionCount(), 2);
  EXPECT_EQ(service_.Lines(2), (Lines{"", "cmd"}));
  k7_cli_close(handle_);
  EXPECT_EQ(k7_cli_send(handle_, "cmd"), 1);
  EXPECT_EQ(service_.ConnectionCount(), 3);
}

// A write that the service's end no longer takes fails with EIO, without a broken-pipe signal
// (SIGPIPE stays at its default action, which would end the test), and closes the handle.
TEST(SessionWrite, RefusedWriteFailsWithoutSignalAndClosesTheHandle) {
  struct sigaction previous {};
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &default_action, &previous);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(shutdown(pair[1], SHUT_RD), 0);  // still open for writing: no end of stream
  k7_cli_handle* handle = vqttest::HandMadeHandle(pair[0], "\ncli> ", kTimeoutMs);
  errno = 0;
  EXPECT_EQ(k7_cli_send(handle, "cmd"), 0);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(handle->fd, -1);
  k7_cli_shutdown(&handle);
  close(pair[1]);
  sigaction(SIGPIPE, &previous, nullptr);
}

TEST_F(SessionTest, NegativeTimeoutFailsEveryReadAndLeavesNothingBehind) {
  const int fds_before = OpenDescriptorCount();
  errno = 0;
  EXPECT_EQ(k7_cli_initialise(service_.path().c_str(), -1), nullptr);
  EXPECT_EQ(errno, EIO) << "even though the service is there";
  // The service runs in this process: it may accept the connection only after the client has
  // given up, and its end closes once it has seen ours.
  EXPECT_TRUE(vqttest::WaitFor([&] { return service_.ConnectionCount() >= 1; }));
  EXPECT_TRUE(service_.WaitForOpenConnections(0));
  EXPECT_EQ(OpenDescriptorCount(), fds_before);
  Connect();
  EXPECT_EQ(Query(handle_, "cmd", -1), "<failed>");
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(handle_->fd, -1) << "a failed read closes the handle";
}

TEST_F(SessionTest, DescriptorsAbove1024Work) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max < 1100) GTEST_SKIP() << "hard descriptor limit too low";
  rlimit raised = limit;
  raised.rlim_cur = limit.rlim_max < 2048 ? limit.rlim_max : 2048;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  std::vector<int> filler;
  while (filler.empty() || filler.back() < 1030) filler.push_back(dup(0));
  service_.SetReply("cmd", "answer");
  Connect();
  EXPECT_GE(handle_->fd, 1024);
  EXPECT_EQ(Query(handle_, "cmd"), "answer");
  k7_cli_shutdown(&handle_);
  for (int fd : filler) close(fd);
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace
