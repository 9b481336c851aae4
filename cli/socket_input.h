// Where a read takes its bytes from: one descriptor, and the wait for its next bytes. The wait
// is the read's quiet period, counted afresh before each receive; a signal does not end it, the
// wait resumes with the time that remained. Sockets are looked at without taking (a peek) where
// the read asks for it; other descriptors (pipes, FIFOs, terminals) cannot be, and are read 100
// bytes at a time instead, which takes exactly what a chunked read takes.
#ifndef VQTCLI_CLI_SOCKET_INPUT_H
#define VQTCLI_CLI_SOCKET_INPUT_H

#include <cstddef>

#include "cli/quiet_period.h"

namespace vqtcli {

enum class Received {
  kBytes,        // `got` bytes are in the buffer
  kEndOfStream,  // the peer closed its end
  kSilence,      // nothing arrived within the quiet period (at once, for a quiet period of 0)
  kFailed,       // errno tells why
};

class SocketInput {
 public:
  // A descriptor of the caller's: `quiet_ms` >= 0; `fd` is used as the caller left it
  // (blocking or not), and each wait is a poll followed by a receive.
  SocketInput(int fd, int quiet_ms) : fd_(fd), quiet_ms_(quiet_ms) {}

  // The library's own socket: blocking, its receive timeout (SO_RCVTIMEO) set by the library
  // alone and remembered in *receive_timeout_us (0: none set). A wait that the answer ends is
  // then the receive itself, bounded by the receive timeout: one call instead of two.
  SocketInput(int fd, int quiet_ms, long long* receive_timeout_us)
      : fd_(fd), quiet_ms_(quiet_ms), receive_timeout_us_(receive_timeout_us) {}

  // The next receive starts with the wait: the caller has just written a command, so its
  // answer cannot be there yet and an attempt to take it first would be a wasted call.
  void ExpectAnswer() { expect_answer_ = true; }

  // Whether a receive can leave its bytes where they are.
  bool peeks() const { return is_socket_; }

  // Receives at most `want` bytes (at most one chunk where the descriptor cannot be peeked) into
  // `into`, waiting up to the quiet period for the first one. With `peek` (and peeks()) the
  // bytes stay in the socket until Consume().
  Received Receive(char* into, std::size_t want, bool peek, std::size_t* got);

  // Takes `count` bytes that a peek has shown waiting. False (errno set) when they cannot be.
  bool Consume(char* into, std::size_t count);

 private:
  // `started`, when not null: the quiet period began at that deadline's start.
  Received ReceiveFromSocket(char* into, std::size_t want, bool peek, std::size_t* got,
                             const Deadline* started);
  Received ReceiveFromOwnSocket(char* into, std::size_t want, bool peek, std::size_t* got);
  bool SetReceiveTimeout(long long us);
  Received ReceiveFromStream(char* into, std::size_t want, std::size_t* got);

  int fd_;
  int quiet_ms_;
  bool is_socket_ = true;  // until a receive says otherwise
  bool expect_answer_ = false;
  long long* receive_timeout_us_ = nullptr;  // set for the library's own socket
};

}  // namespace vqtcli

#endif  // VQTCLI_CLI_SOCKET_INPUT_H
