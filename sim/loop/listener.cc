/*
 * Sets up a listening UNIX stream socket and takes connections from it. ListenOn clears a stale
 * socket file out of the way before it binds, using SomethingAccepts to tell stale from live.
 * Setup failures are thrown, while AcceptNext reports through its result and the retry time.
 */
#include "sim/loop/listener.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vqtsim {
namespace {

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, which the copy below includes, so a path as long
  // as the array is refused.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) {
    throw std::runtime_error("the socket path must hold 1 to " +
                             std::to_string(sizeof(address.sun_path) - 1) + " bytes: " + path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

std::runtime_error Failure(const std::string& what, const std::string& path, int error) {
  return std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(error));
}

}  // namespace

bool SomethingAccepts(const std::string& path) {
  sockaddr_un address = AddressOf(path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A live service sees this probe as a connection that closes at once.
  bool accepts = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return accepts;
}

int ListenOn(const std::string& path) {
  sockaddr_un address = AddressOf(path);
  struct stat info {};
  // lstat does not follow a symbolic link, so a link is refused below even when it points to a
  // socket.
  if (lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      throw std::runtime_error(path + " exists and is not a socket; refusing to replace it");
    }
    if (SomethingAccepts(path)) {
      throw std::runtime_error("a service is already accepting connections on " + path);
    }
    // bind fails on a path that already exists, so the stale file has to go first.
    if (unlink(path.c_str()) != 0) throw Failure("remove the stale socket", path, errno);
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw Failure("create a socket for", path, errno);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
    // Saved because close may overwrite errno.
    int error = errno;
    close(fd);
    throw Failure("listen on", path, error);
  }
  return fd;
}

int AcceptNext(int listen_fd,
               std::optional<std::chrono::steady_clock::time_point>* accept_again_at) {
  while (true) {
    const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    // A signal or a connection its peer gave up says nothing about the next one waiting, so try
    // again.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      *accept_again_at = std::chrono::steady_clock::now() + kAcceptPause;
    }
    // An empty backlog (EAGAIN) also ends here, with `*accept_again_at` left as it was.
    return -1;
  }
}

}  // namespace vqtsim
