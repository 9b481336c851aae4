// A service that listens with a backlog of 0 and never accepts, its queue already full: a
// further connect waits for room that never comes.
#ifndef VQTCLI_TESTS_SUPPORT_FULL_LISTEN_QUEUE_H
#define VQTCLI_TESTS_SUPPORT_FULL_LISTEN_QUEUE_H

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "tests/support/bound_socket.h"
#include "tests/support/scratch_dir.h"

namespace vqttest {

class FullListenQueue {
 public:
  FullListenQueue() {
    const sockaddr_un address = AddressOf(path_);
    for (int& fd : queued_) {
      fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        ++filled_;
      }
    }
  }
  ~FullListenQueue() {
    for (int fd : queued_) close(fd);
    if (listener_ >= 0) close(listener_);
  }
  FullListenQueue(const FullListenQueue&) = delete;
  FullListenQueue& operator=(const FullListenQueue&) = delete;

  const std::string& path() const { return path_; }
  // How many of the four connects meant to fill the queue got into it.
  int filled() const { return filled_; }
  // Listening, and the queue filled before the last of those connects.
  bool full() const { return listener_ >= 0 && filled_ > 0 && filled_ < 4; }

 private:
  ScratchDir dir_;
  std::string path_ = dir_.File("cli.socket");
  int listener_ = BoundSocket(path_, 0);
  int queued_[4] = {-1, -1, -1, -1};
  int filled_ = 0;
};

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_FULL_LISTEN_QUEUE_H
