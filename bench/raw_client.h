// The physical limit: the least a client can do on the CLI socket. One write of the line and its
// line feed, then large blocking reads into a buffer that is kept between commands, searching
// only the new bytes for the (known) prompt. No quiet periods, no copies, no chunking.
#ifndef VQTCLI_BENCH_RAW_CLIENT_H
#define VQTCLI_BENCH_RAW_CLIENT_H

#include <cstddef>
#include <string>

namespace vqtbench {

class RawClient {
 public:
  // Connects to `path` and reads the greeting up to `prompt`. Throws std::runtime_error.
  // `as_protocol`: each command also costs what the library's protocol asks for beyond the
  // minimum (a receive without waiting before it), which separates the protocol's cost from
  // the implementation's.
  RawClient(const std::string& path, std::string prompt, bool as_protocol = false);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // From now on each reply goes into a buffer of its own, allocated for it and freed by the
  // next command, as the library hands out each reply: what a fresh reply costs by itself. The
  // buffer holds the longest reply at once, so that it never grows (its pages cost memory only
  // once written).
  void FreshBufferPerReply() { fresh_ = true; }

  // Sends `line` and reads its reply; returns the reply's length. The reply stays in the
  // buffer (data()) until the next command. Throws std::runtime_error.
  std::size_t Query(const std::string& line);
  const char* data() const { return buffer_; }

 private:
  std::size_t ReadToPrompt();
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t FindPrompt(std::size_t from, std::size_t len) const;

  int fd_ = -1;
  bool as_protocol_;
  bool fresh_ = false;
  std::string prompt_;
  char* buffer_ = nullptr;  // malloc'd, so that growing it can move pages instead of bytes
  std::size_t capacity_ = 0;
  std::string out_;
};

}  // namespace vqtbench

#endif  // VQTCLI_BENCH_RAW_CLIENT_H
