#include "inputs/connection_eras.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>

#include "cli/k7_cli_handle.h"

namespace vqtcli {
namespace {

// The handle is the sender's protected member. This class is derived only to name it, and is
// never made: a subclass of the sender for the poller would bring a virtual table of its own.
struct HandleOf : VQTCliCommandSender {
  static const k7_cli_handle* In(const VQTCliCommandSender& sender) {
    return sender.*(&HandleOf::cliHandle);
  }
};

// The socket's inode number, which the kernel does not hand out twice while it counts up;
// none while there is no live connection.
std::optional<ino_t> Identity(const k7_cli_handle* handle) {
  if (handle == nullptr || handle->fd < 0) return std::nullopt;
  const int saved_errno = errno;
  std::optional<ino_t> identity;
  char byte = 0;
  // A peek that finds the end of the stream: the service closed the connection. Bytes waiting
  // (leftovers that the next exchange drains first) or none at all: it is still there.
  const ssize_t peeked = recv(handle->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  const bool open = peeked > 0 || (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
  struct stat info;
  if (open && fstat(handle->fd, &info) == 0) identity = info.st_ino;
  errno = saved_errno;
  return identity;
}

}  // namespace

unsigned ConnectionEras::Era(const VQTCliCommandSender& sender) {
  const std::optional<ino_t> now = Identity(HandleOf::In(sender));
  if (!now || now != last_) ++era_;
  last_ = now;
  return era_;
}

}  // namespace vqtcli
