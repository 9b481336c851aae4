// A service that listens with a backlog of 0 and never accepts, its queue already full: a
// further connect waits for room that never comes.
#ifndef VQTCLI_TESTS_SUPPORT_FULL_LISTEN_QUEUE_H
#define VQTCLI_TESTS_SUPPORT_FULL_LISTEN_QUEUE_H

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/scratch_dir.h"

namespace vqttest {

class FullListenQueue {
 public:
  FullListenQueue() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    const auto* name = reinterpret_cast<const sockaddr*>(&address);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    listening_ = bind(listener_, name, sizeof address) == 0 && listen(listener_, 0) == 0;
    for (int& fd : queued_) {
      fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (connect(fd, name, sizeof address) == 0) ++filled_;
    }
  }
  ~FullListenQueue() {
    for (int fd : queued_) close(fd);
    close(listener_);
  }
  FullListenQueue(const FullListenQueue&) = delete;
  FullListenQueue& operator=(const FullListenQueue&) = delete;

  const std::string& path() const { return path_; }
  // How many of the four connects meant to fill the queue got into it.
  int filled() const { return filled_; }
  // Listening, and the queue filled before the last of those connects.
  bool full() const { return listening_ && filled_ > 0 && filled_ < 4; }

 private:
  ScratchDir dir_;
  std::string path_ = dir_.File("cli.socket");
  int listener_ = -1;
  bool listening_ = false;
  int queued_[4] = {-1, -1, -1, -1};
  int filled_ = 0;
};

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_FULL_LISTEN_QUEUE_H
