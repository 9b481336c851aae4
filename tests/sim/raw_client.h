// A bare socket client for the service's tests: bytes in, bytes out, no protocol of its own,
// so that what the tests see is exactly what the service wrote.
#ifndef VQTCLI_TESTS_SIM_RAW_CLIENT_H
#define VQTCLI_TESTS_SIM_RAW_CLIENT_H

#include <chrono>
#include <string>

namespace vqttest {

using std::chrono::milliseconds;

// 0 when a connection to `path` is accepted (and closed again), otherwise the errno.
int TryConnect(const std::string& path);

class RawClient {
 public:
  // Connects; throws std::runtime_error when it cannot.
  explicit RawClient(const std::string& path);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void Send(const std::string& bytes);
  // Everything up to and including the first `text`, which stays unread behind it; what
  // arrived when `limit` passed or the service closed, when `text` never came.
  std::string ReadUntil(const std::string& text, milliseconds limit = milliseconds(30000));
  // Everything until the service has been silent for `quiet` or has closed.
  std::string ReadUntilQuiet(milliseconds quiet = milliseconds(300));
  // The bytes of the next single read from the socket.
  std::string ReadOnce(milliseconds limit = milliseconds(30000));
  // Whether anything is waiting to be read right now.
  bool HasInput();
  // True when the service closes the connection before `limit`; what it sends is dropped.
  bool WaitForClose(milliseconds limit = milliseconds(30000));

  // Sends `line` and a line feed, and returns the answer up to the prompt, without it.
  std::string Exchange(const std::string& line, const std::string& prompt = "\ncli> ");

 private:
  // Appends one read to `pending_`; false on silence for `limit` or end of stream.
  bool ReadMore(milliseconds limit);

  int fd_;
  bool closed_ = false;
  std::string pending_;
};

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SIM_RAW_CLIENT_H
