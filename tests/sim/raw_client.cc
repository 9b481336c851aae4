/*
 * Drives one Unix stream socket from the test side. Received bytes come in through a single
 * poll-and-receive step that appends them to a pending buffer, and the reading methods differ in
 * how long they keep calling it and how much of the buffer they hand out. Bytes left behind by one
 * read are served by the next, and once the stream has ended no later read waits on it.
 */
#include "tests/sim/raw_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/bound_socket.h"

namespace vqttest {
namespace {

int Connect(const std::string& path) {
  const sockaddr_un address = AddressOf(path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    // Saved first, because close() may overwrite errno.
    int error = errno;
    close(fd);
    return -error;
  }
  return fd;
}

}  // namespace

int TryConnect(const std::string& path) {
  int fd = Connect(path);
  if (fd < 0) return -fd;
  close(fd);
  return 0;
}

RawClient::RawClient(const std::string& path) : fd_(Connect(path)) {
  if (fd_ < 0) throw std::runtime_error("cannot connect to " + path + ": " + strerror(-fd_));
}

RawClient::~RawClient() { close(fd_); }

void RawClient::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // One send() may take only part of the bytes, so the loop goes on from `sent`. MSG_NOSIGNAL
    // turns a closed peer into EPIPE, hence an exception, where SIGPIPE would end the test
    // program.
    ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) throw std::runtime_error(std::string("send failed: ") + strerror(errno));
    sent += static_cast<std::size_t>(n);
  }
}

bool RawClient::ReadMore(milliseconds limit) {
  if (closed_) return false;
  pollfd entry{fd_, POLLIN, 0};
  // poll() also wakes on a hangup, so a close by the service ends the wait early and recv() then
  // returns 0.
  if (poll(&entry, 1, static_cast<int>(limit.count())) <= 0) return false;
  char buffer[4096];
  ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
  if (n <= 0) {
    closed_ = true;
    return false;
  }
  pending_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::string RawClient::ReadUntil(const std::string& text, milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t found;
  while ((found = pending_.find(text)) == std::string::npos) {
    // The deadline is shared by all reads of this call, so a slow trickle of bytes cannot extend
    // `limit`.
    auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadMore(left)) {
      std::string all;
      all.swap(pending_);
      return all;
    }
  }
  std::string head = pending_.substr(0, found + text.size());
  pending_.erase(0, found + text.size());
  return head;
}

std::string RawClient::ReadUntilQuiet(milliseconds quiet) {
  // Each read starts a new quiet period; there is no limit on the total time.
  while (ReadMore(quiet)) {
  }
  std::string all;
  all.swap(pending_);
  return all;
}

std::string RawClient::ReadOnce(milliseconds limit) {
  if (pending_.empty()) ReadMore(limit);
  std::string all;
  all.swap(pending_);
  return all;
}

bool RawClient::HasInput() {
  pollfd entry{fd_, POLLIN, 0};
  return !pending_.empty() || poll(&entry, 1, 0) > 0;
}

bool RawClient::WaitForClose(milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!closed_) {
    auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // The result is not needed: the loop looks at `closed_` and the deadline itself.
    ReadMore(left);
    pending_.clear();
  }
  return true;
}

std::string RawClient::Exchange(const std::string& line, const std::string& prompt) {
  Send(line + "\n");
  std::string answer = ReadUntil(prompt);
  // Tells a complete answer from a partial one: "high\ncli> " becomes "high", while text cut off
  // by the limit lacks the prompt and is returned inside the marker.
  if (answer.size() >= prompt.size() &&
      answer.compare(answer.size() - prompt.size(), prompt.size(), prompt) == 0) {
    answer.resize(answer.size() - prompt.size());
  } else {
    answer = "<no prompt after: " + answer + ">";
  }
  return answer;
}

}  // namespace vqttest
