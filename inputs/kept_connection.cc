#include "inputs/kept_connection.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>

#include "cli/k7_cli_handle.h"

namespace vqtcli {

std::optional<ino_t> KeptConnection::Identity() const {
  if (cliHandle == nullptr || cliHandle->fd < 0) return std::nullopt;
  const int saved_errno = errno;
  std::optional<ino_t> identity;
  char byte = 0;
  // A peek that finds the end of the stream: the service closed the connection. Bytes waiting
  // (leftovers that the next exchange drains first) or none at all: it is still there.
  const ssize_t peeked = recv(cliHandle->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  const bool open = peeked > 0 || (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
  struct stat info;
  if (open && fstat(cliHandle->fd, &info) == 0) identity = info.st_ino;
  errno = saved_errno;
  return identity;
}

}  // namespace vqtcli
