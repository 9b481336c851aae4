// The reply reader against the plain chunked read it stands for: wait with select, read at most
// 100 bytes, grow the text by exactly that much, search the whole text for the terminator after
// every chunk. For many byte sequences already waiting in a socket, both must return the same
// text and leave the same bytes behind. A long reply, written while it is read, must arrive
// whole.
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <vqtcli/k7_cli.h>

namespace {

// The plain chunked read. Returns 1 and stores the reply, or 0.
int ChunkedRead(int fd, char** reply, const char* terminator, int timeout_ms) {
  // Stays null until a byte arrives. realloc on null acts as malloc, so the first chunk needs no
  // case of its own.
  char* text = nullptr;
  std::size_t total = 0;
  for (;;) {
    fd_set set;
    // select overwrites the set and may change the timeval, so both are built anew each time
    // round. The timeout therefore limits the wait for each chunk, not for the whole reply.
    FD_ZERO(&set);
    FD_SET(fd, &set);
    // For example, 1500 ms becomes 1 s and 500000 microseconds.
    timeval tv{timeout_ms / 1000, static_cast<suseconds_t>((timeout_ms % 1000) * 1000)};
    int ready = select(fd + 1, &set, nullptr, nullptr, &tv);
    if (ready < 0) {
      std::free(text);
      return 0;
    }
    // A timeout ends the reply successfully with whatever has arrived, just as end of file does
    // below.
    if (ready == 0) break;
    // The chunk size decides what is left behind. With 250 bytes waiting and a terminator ending
    // at byte 130, two reads take 200 bytes: 70 are dropped after the terminator and 50 stay in
    // the socket.
    char chunk[100];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      std::free(text);
      return 0;
    }
    if (n == 0) break;
    text = static_cast<char*>(std::realloc(text, total + static_cast<std::size_t>(n) + 1));
    std::memcpy(text + total, chunk, static_cast<std::size_t>(n));
    total += static_cast<std::size_t>(n);
    text[total] = '\0';
    if (terminator != nullptr) {
      // Searching from the start finds a terminator split between chunks. The search stops at the
      // first NUL in the data, so a terminator after one is not found and reading goes on until
      // timeout or end of file.
      char* at = std::strstr(text, terminator);
      if (at != nullptr) {
        *at = '\0';
        break;
      }
    }
  }
  // Without a place for the reply the bytes are still consumed. strdup copies up to the first NUL,
  // and a reply with no bytes becomes an empty string, not null.
  if (reply != nullptr) *reply = strdup(text != nullptr ? text : "");
  std::free(text);
  return 1;
}

struct Pair {
  Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~Pair() {
    close(fds[0]);
    // A test that closes the writing end itself sets it to -1, so the descriptor is not closed
    // twice.
    if (fds[1] >= 0) close(fds[1]);
  }
  void Send(const std::string& bytes) {
    // Nobody reads during this write, so the bytes must fit in the socket buffer or the test would
    // hang. The largest input is 3 * (40000 + 10) = 120030 bytes.
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string Leftover() {
    std::string rest;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fds[0], buf, sizeof buf, MSG_DONTWAIT)) > 0) rest.append(buf, n);
    return rest;
  }
  int fds[2] = {-1, -1};
};

struct Outcome {
  int result;
  std::string reply;
  std::string leftover;
};

template <typename Read>
Outcome ReadOnce(Read read, const std::string& bytes, const char* terminator, bool with_place,
                 bool close_writer) {
  Pair pair;
  pair.Send(bytes);
  // Bytes already sent stay readable after the close, so the reader meets end of file after them
  // instead of a timeout.
  if (close_writer) {
    close(pair.fds[1]);
    pair.fds[1] = -1;
  }
  char* reply = nullptr;
  Outcome out;
  // Everything is already waiting, so 1 ms is enough and keeps the rounds that end by timeout
  // short.
  out.result = read(pair.fds[0], with_place ? &reply : nullptr, terminator, 1);
  out.reply = reply != nullptr ? reply : "<none>";
  std::free(reply);
  out.leftover = pair.Leftover();
  return out;
}

TEST(ChunkedReadTest, SameReplyAndSameLeftoverAsHundredByteReads) {
  // The fixed seed gives the same sequences on each run, so a failing round number can be
  // reproduced.
  std::mt19937 random(20240501);
  const std::string prompts[] = {"\ncli> ", "> ", "\n\nrouter# ", "x"};
  for (int round = 0; round < 600; ++round) {
    const std::string& prompt = prompts[round % 4];
    // Every third round allows pieces of up to 40000 bytes; the others stay within a few chunks,
    // where the chunk borders matter most.
    std::uniform_int_distribution<int> length(0, round % 3 == 0 ? 40000 : 450);
    std::string bytes;
    int pieces = 1 + static_cast<int>(random() % 3);
    for (int p = 0; p < pieces; ++p) {
      std::string part(static_cast<std::size_t>(length(random)), 'a');
      for (char& c : part) c = static_cast<char>('a' + random() % 26);
      if (random() % 10 == 0 && !part.empty()) part[random() % part.size()] = '\0';
      bytes += part;
      // Sometimes a prompt (also split by the pieces), sometimes only its first part.
      int kind = static_cast<int>(random() % 4);
      if (kind < 2) bytes += prompt;
      // Half of "\ncli> " is "\ncl"; for "x" the half is empty, so nothing is added.
      if (kind == 2) bytes += prompt.substr(0, prompt.size() / 2);
    }
    // The divisors 4, 3, 5, 7 and 11 share no factor, so any two settings meet within 77 rounds.
    // Round 0 combines no place, a closed writer and no terminator.
    const bool with_place = round % 5 != 0;
    const bool close_writer = round % 7 == 0;
    const char* terminator = round % 11 == 0 ? nullptr : prompt.c_str();
    Outcome expected = ReadOnce(ChunkedRead, bytes, terminator, with_place, close_writer);
    Outcome actual = ReadOnce(k7_cli_read_socket, bytes, terminator, with_place, close_writer);
    ASSERT_EQ(actual.result, expected.result) << "round " << round;
    ASSERT_EQ(actual.reply, expected.reply) << "round " << round;
    ASSERT_EQ(actual.leftover, expected.leftover) << "round " << round;
  }
}

TEST(ChunkedReadTest, LongReplyWrittenWhileReadArrivesWhole) {
  for (std::size_t size : {std::size_t{300000}, std::size_t{9} << 20}) {
    Pair pair;
    std::string reply(size, 'r');
    for (std::size_t i = 0; i < size; i += 77) reply[i] = static_cast<char>('a' + i % 26);
    // A reply larger than the socket buffer blocks its writer until someone reads, so writing
    // needs its own thread. write may also take only part of the data, hence the loop.
    std::thread writer([&] {
      std::string bytes = reply + "\ncli> ";
      std::size_t done = 0;
      while (done < bytes.size()) {
        ssize_t n = write(pair.fds[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
    });
    char* text = nullptr;
    ASSERT_EQ(k7_cli_read_socket(pair.fds[0], &text, "\ncli> ", 5000), 1);
    writer.join();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), size);
    EXPECT_TRUE(std::string(text) == reply);
    std::free(text);
    // The prompt is cut from the text but consumed from the socket, so nothing remains.
    EXPECT_EQ(pair.Leftover(), "");
  }
}

}  // namespace
