// Where a read takes its bytes from: one descriptor and the wait for its next bytes, the
// read's quiet period, counted afresh for each receive; a signal does not end a wait, which
// goes on with the time that remained. A socket can be looked at without taking (a peek); other
// descriptors (pipes, FIFOs, terminals) are read 100 bytes at a time instead, which takes
// exactly what a chunked read takes.
#ifndef VQTCLI_CLI_SOCKET_INPUT_H
#define VQTCLI_CLI_SOCKET_INPUT_H

#include <time.h>

#include <cstddef>

namespace vqtcli {

// How a receive, a read and an exchange end: one type from the socket up to the senders.
enum class Outcome {
  kBytes,        // a receive: bytes arrived
  kTerminator,   // a read ended on its terminator; an exchange on the prompt: in step
  kPromptInside,  // an exchange's reply held the prompt's text with more behind it: the reply
                  // is cut there, the rest was read to the real prompt and dropped; in step
  kSilence,      // nothing (more) arrived within the quiet period
  kEndOfStream,  // the peer closed its end
  kTooLong,      // failed: more than K7_CLI_MAX_READ_BYTES taken in (errno EMSGSIZE)
  kFailed,       // failed otherwise; errno tells why
};

inline bool Failed(Outcome outcome) {
  return outcome == Outcome::kTooLong || outcome == Outcome::kFailed;
}

// Input is consumed as if read in chunks of this many bytes.
constexpr std::size_t kChunkSize = 100;

// The moment, on the monotonic clock, at which a bound of `ms` milliseconds that starts now
// ends: what remains of it after a signal is waited, not the whole bound again.
class Deadline {
 public:
  explicit Deadline(int ms) : at_ns_(NowNs() + ms * 1000000LL) {}
  long long RemainingNs() const {  // 0 once it has passed
    const long long left = at_ns_ - NowNs();
    return left > 0 ? left : 0;
  }

 private:
  static long long NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
  }
  long long at_ns_;
};

// Sets the socket's timeout `option` (SO_RCVTIMEO or SO_SNDTIMEO) to `us` microseconds unless
// *set_us says that it is so already, and remembers it there. False with errno.
bool SetSocketTimeout(int fd, int option, long long us, long long* set_us);

class SocketInput {
 public:
  // `quiet_ms` >= 0. A descriptor of the caller's is used as the caller left it (blocking or
  // not). `receive_timeout_us` only for the library's own socket: blocking, its receive timeout
  // (SO_RCVTIMEO) set by the library alone and remembered there (0: none set).
  SocketInput(int fd, int quiet_ms, long long* receive_timeout_us = nullptr)
      : fd_(fd), quiet_ms_(quiet_ms), receive_timeout_us_(receive_timeout_us) {}

  // The next receive starts with the wait: the caller has just written a command, so its
  // answer cannot be there yet and an attempt to take it first would be a wasted call.
  void ExpectAnswer() { expect_answer_ = true; }

  // Whether a receive can leave its bytes where they are.
  bool peeks() const { return is_socket_; }

  // At most `want` bytes (one chunk where the descriptor cannot be peeked) into `into`, after
  // up to the quiet period's wait for the first: kBytes (*got set), kEndOfStream, kSilence or
  // kFailed. With `peek` (and peeks()) the bytes stay until Consume().
  Outcome Receive(char* into, std::size_t want, bool peek, std::size_t* got);

  // Takes `count` bytes that a peek has shown waiting. False (errno set) when they cannot be.
  bool Consume(char* into, std::size_t count);

  // Whether bytes are waiting to be read, looked at without waiting and without taking them.
  bool HasWaiting() const;

 private:
  int fd_;
  int quiet_ms_;
  long long* receive_timeout_us_;
  bool is_socket_ = true;  // until a receive says otherwise
  bool expect_answer_ = false;
};

}  // namespace vqtcli

#endif  // VQTCLI_CLI_SOCKET_INPUT_H
