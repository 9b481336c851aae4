// The reply reader over a socketpair: the test decides exactly which bytes arrive and when,
// and checks what the read returned and what it left in the socket.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <vqtcli/k7_cli.h>

namespace {

class ReadSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  void TearDown() override {
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int reader() const { return fds_[0]; }
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  // Everything still waiting in the socket.
  std::string Leftover() {
    std::string rest;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fds_[0], buf, sizeof buf, MSG_DONTWAIT)) > 0) rest.append(buf, n);
    return rest;
  }
  // Reads with a place for the reply; returns the reply, or "<failed>" with errno kept.
  std::string Read(const char* terminator, int timeout_ms, int* result = nullptr) {
    char* reply = nullptr;
    int r = k7_cli_read_socket(reader(), &reply, terminator, timeout_ms);
    if (result != nullptr) *result = r;
    if (r != 1) {
      EXPECT_EQ(reply, nullptr) << "a failed read must not write the place";
      return "<failed>";
    }
    EXPECT_NE(reply, nullptr);
    std::string text(reply);
    std::free(reply);
    return text;
  }

  int fds_[2] = {-1, -1};
};

TEST_F(ReadSocketTest, ReplyIsTextBeforeTerminatorAndRestOfItsChunkIsDropped) {
  // 300 bytes: the terminator ends at byte 12, inside the first 100-byte chunk.
  std::string tail(288, 'x');
  Send("reply\ncli> " + std::string("!") + tail);
  EXPECT_EQ(Read("\ncli> ", 100), "reply");
  EXPECT_EQ(Leftover().size(), 200u) << "only the chunk holding the terminator is consumed";
}

TEST_F(ReadSocketTest, TerminatorStraddlingAChunkBoundaryConsumesBothChunks) {
  std::string before(99, 'a');
  Send(before + "> " + std::string(150, 'z'));
  EXPECT_EQ(Read("> ", 100), before);
  EXPECT_EQ(Leftover(), std::string(51, 'z'));
}

TEST_F(ReadSocketTest, TerminatorSplitAcrossTwoArrivalsIsFound) {
  std::thread writer([this] {
    Send("first part\ncl");
    // Two arrivals, apart in time, well inside the quiet period: the pacing is what this test
    // is about.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Send("i> behind");
  });
  EXPECT_EQ(Read("\ncli> ", 1000), "first part");
  writer.join();
  EXPECT_EQ(Leftover(), "") << "the bytes behind the terminator shared its chunk";
}

TEST_F(ReadSocketTest, FirstOccurrenceWinsWhenTheReplyHoldsThePromptTwice) {
  Send("a> b> ");
  EXPECT_EQ(Read("> ", 100), "a");
}

TEST_F(ReadSocketTest, NulEndsTheTextAndHidesATerminatorBehindIt) {
  Send(std::string("before\0after> more", 18));
  int result = 0;
  EXPECT_EQ(Read("> ", 50, &result), "before");
  EXPECT_EQ(result, 1) << "the read ends on silence, normally";
  EXPECT_EQ(Leftover(), "") << "everything up to the silence is consumed";
}

TEST_F(ReadSocketTest, WithoutTerminatorEverythingUntilSilenceOrEndOfStream) {
  Send("one");
  Send("two");
  EXPECT_EQ(Read(nullptr, 50), "onetwo");
  Send("last words");
  CloseWriter();
  EXPECT_EQ(Read(nullptr, 5000), "last words") << "end of stream ends the read at once";
}

TEST_F(ReadSocketTest, ReplyWithoutTerminatorIsReturnedWholeAfterSilence) {
  Send("no prompt follows");
  EXPECT_EQ(Read("\ncli> ", 50), "no prompt follows");
}

TEST_F(ReadSocketTest, EmptyTerminatorGivesEmptyReplyAfterTheFirstChunk) {
  Send(std::string(250, 'q'));
  EXPECT_EQ(Read("", 100), "");
  EXPECT_EQ(Leftover().size(), 150u);
}

TEST_F(ReadSocketTest, ZeroTimeoutTakesOnlyWhatHasArrived) {
  EXPECT_EQ(Read("> ", 0), "");
  Send("early");
  EXPECT_EQ(Read("> ", 0), "early");
}

TEST_F(ReadSocketTest, FailuresLeaveThePlaceUntouched) {
  int result = 1;
  errno = 0;
  EXPECT_EQ(Read("> ", -1, &result), "<failed>");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(errno, EINVAL) << "a negative wait is refused";

  char* reply = nullptr;
  EXPECT_EQ(k7_cli_read_socket(-1, &reply, "> ", 10), 0);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(reply, nullptr);
}

TEST_F(ReadSocketTest, WithoutPlaceTheReadStillStopsAtTheTerminator) {
  Send("dropped reply> " + std::string(200, 'k'));
  EXPECT_EQ(k7_cli_read_socket(reader(), nullptr, "> ", 100), 1);
  EXPECT_EQ(Leftover().size(), 115u);
}

TEST_F(ReadSocketTest, DrainConsumesEverythingUntilSilence) {
  Send(std::string(10000, 'd'));
  EXPECT_EQ(k7_cli_read_socket(reader(), nullptr, nullptr, 20), 1);
  EXPECT_EQ(Leftover(), "");
}

TEST_F(ReadSocketTest, LargeReplyArrivingInPiecesIsGatheredExactly) {
  std::string big;
  for (int i = 0; big.size() < (1u << 20); ++i) big += std::to_string(i) + ",";
  std::thread writer([&] {
    for (std::size_t at = 0; at < big.size(); at += 7000) Send(big.substr(at, 7000));
    Send("\ncli> ");
  });
  std::string reply = Read("\ncli> ", 1000);
  writer.join();
  EXPECT_EQ(reply.size(), big.size());
  EXPECT_TRUE(reply == big);
}

// Replies are kept whole up to the bound, the terminator not counted; one byte more fails,
// kept or dropped. A reply whose terminator never comes is bounded the same way.
TEST_F(ReadSocketTest, ReplyIsKeptWholeUpToTheBoundAndOneByteMoreFails) {
  constexpr std::size_t kBound = K7_CLI_MAX_READ_BYTES;
  const std::string kTerminator = "\ncli> ";
  struct Case {
    std::size_t reply_bytes;
    bool terminated;
    bool kept;
  } cases[] = {
      {kBound - 1, true, true},  {kBound, true, true},  {kBound + 1, true, true},
      {kBound, true, false},     {kBound + 1, true, false},
      {kBound, false, true},     {kBound + 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("reply of " + std::to_string(c.reply_bytes) + " bytes, " +
                 (c.terminated ? "terminated" : "no terminator") + (c.kept ? ", kept" : ", dropped"));
    TearDown();
    SetUp();
    const int writer_fd = fds_[1];
    std::thread writer([&] {
      const std::string block(1 << 20, 'r');
      std::size_t left = c.reply_bytes;
      while (left > 0) {
        const std::size_t n = left < block.size() ? left : block.size();
        if (send(writer_fd, block.data(), n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) return;
        left -= n;
      }
      if (c.terminated) send(writer_fd, kTerminator.data(), kTerminator.size(), MSG_NOSIGNAL);
    });
    char* reply = nullptr;
    errno = 0;
    const int result = k7_cli_read_socket(reader(), c.kept ? &reply : nullptr,
                                          kTerminator.c_str(), 200);
    const int reason = errno;
    // A failed read leaves the writer blocked on a full socket: closing the reader ends it.
    close(fds_[0]);
    fds_[0] = -1;
    writer.join();
    if (c.reply_bytes <= kBound) {
      EXPECT_EQ(result, 1) << "errno " << reason;
      if (c.kept) {
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(std::strlen(reply), c.reply_bytes);
      }
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(reason, EMSGSIZE);
      EXPECT_EQ(reply, nullptr);
    }
    std::free(reply);
  }
}

}  // namespace

namespace {

// A pipe cannot be peeked: it is read a chunk at a time, with the same reply and the same
// leftover as on a socket.
TEST(ReadPipeTest, PipeGivesTheSameReplyAndLeftoverAsASocket) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const std::string bytes = std::string(150, 'p') + "\ncli> " + std::string(250, 'z');
  ASSERT_EQ(write(pipe_fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  char* reply = nullptr;
  ASSERT_EQ(k7_cli_read_socket(pipe_fds[0], &reply, "\ncli> ", 50), 1) << "errno " << errno;
  EXPECT_EQ(std::string(reply), std::string(150, 'p'));
  std::free(reply);
  // The terminator ended in the second chunk: 200 bytes taken, 206 left.
  reply = nullptr;
  ASSERT_EQ(k7_cli_read_socket(pipe_fds[0], &reply, nullptr, 50), 1);
  EXPECT_EQ(std::string(reply).size(), bytes.size() - 200);
  std::free(reply);
  close(pipe_fds[1]);
  EXPECT_EQ(k7_cli_read_socket(pipe_fds[0], nullptr, nullptr, 5000), 1) << "end of stream";
  close(pipe_fds[0]);
}

}  // namespace
