/*
 * Exchanges lines with the service over a bare Unix socket, as a baseline with little work of its
 * own. The constructor connects and consumes the greeting up to the first prompt; after that each
 * Query sends one line and reads to the next prompt. Replies land in one buffer, overwritten from
 * its start each time, and only their length is returned. The prompt must not be empty, since the
 * search starts from its last byte.
 */
#include "bench/raw_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace vqtbench {

RawClient::RawClient(const std::string& path, std::string prompt, bool as_protocol)
    : as_protocol_(as_protocol), prompt_(std::move(prompt)) {
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("raw client: cannot connect to " + path);
  }
  ReadToPrompt();  // the greeting
}

RawClient::~RawClient() {
  if (fd_ >= 0) close(fd_);
  std::free(buffer_);
}

std::size_t RawClient::Query(const std::string& line) {
  if (as_protocol_) {
    char scratch[256];
    // Discards bytes left from earlier output, without waiting, so that they are not counted into
    // this reply.
    while (recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
    }
  }
  if (fresh_) {
    // The extra 64 KiB matches the free room ReadToPrompt wants before a read, so it does not grow
    // the buffer until more than 32 MiB has arrived.
    constexpr std::size_t kLongestReply = (32 << 20) + (64 << 10);
    std::free(buffer_);
    buffer_ = static_cast<char*>(std::malloc(kLongestReply));
    if (buffer_ == nullptr) throw std::bad_alloc();
    capacity_ = kLongestReply;
  }
  out_.assign(line);
  out_.push_back('\n');
  ssize_t n = send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
  if (n != static_cast<ssize_t>(out_.size())) throw std::runtime_error("raw client: write");
  return ReadToPrompt();
}

std::size_t RawClient::ReadToPrompt() {
  const std::size_t plen = prompt_.size();
  std::size_t len = 0;
  for (;;) {
    if (capacity_ - len < 64 * 1024) {
      std::size_t grown = capacity_ == 0 ? 128 * 1024 : capacity_ * 2;
      auto* bigger = static_cast<char*>(std::realloc(buffer_, grown));
      if (bigger == nullptr) throw std::bad_alloc();
      buffer_ = bigger;
      capacity_ = grown;
    }
    ssize_t n = read(fd_, buffer_ + len, capacity_ - len);
    if (n <= 0) throw std::runtime_error("raw client: read");
    // Steps back plen - 1 bytes to catch a prompt split between two reads: with 8 bytes of prompt
    // and 100 already read, the search starts at 93.
    std::size_t from = len >= plen - 1 ? len - (plen - 1) : 0;
    len += static_cast<std::size_t>(n);
    std::size_t hit = FindPrompt(from, len);
    // The prompt's offset is also the reply's length.
    if (hit != kNone) return hit;
  }
}

// Where the prompt starts in buffer_[from, len), or kNone: memchr for the prompt's last byte
// (a space, which the bench text never holds), then a comparison. As fast as a search gets.
std::size_t RawClient::FindPrompt(std::size_t from, std::size_t len) const {
  const std::size_t plen = prompt_.size();
  const char last = prompt_[plen - 1];
  // The earliest place a prompt's last byte can be, which keeps at + 1 - plen from falling below
  // from.
  std::size_t at = from + plen - 1;
  while (at < len) {
    const void* p = std::memchr(buffer_ + at, last, len - at);
    if (p == nullptr) return kNone;
    at = static_cast<std::size_t>(static_cast<const char*>(p) - buffer_);
    if (std::memcmp(buffer_ + at + 1 - plen, prompt_.data(), plen) == 0) return at + 1 - plen;
    ++at;
  }
  return kNone;
}

}  // namespace vqtbench
