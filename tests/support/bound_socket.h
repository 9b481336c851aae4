// A UNIX stream socket bound at a path, for the tests that need a peer other than a service: one
// that never accepts, or a socket file on which nothing listens.
#ifndef VQTCLI_TESTS_SUPPORT_BOUND_SOCKET_H
#define VQTCLI_TESTS_SUPPORT_BOUND_SOCKET_H

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace vqttest {

// The address of `path`, cut to what an address holds.
inline sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Bound at `path` and listening with `backlog`; with a backlog of -1, not listening. -1 when
// the socket cannot be made, bound or set listening.
inline int BoundSocket(const std::string& path, int backlog = -1) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = AddressOf(path);
  if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      (backlog < 0 || listen(fd, backlog) == 0)) {
    return fd;
  }
  if (fd >= 0) close(fd);
  return -1;
}

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_BOUND_SOCKET_H
