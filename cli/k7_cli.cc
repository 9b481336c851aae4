// The CLI socket client. Only this file and the reads it calls touch the CLI service's socket.
#include <vqtcli/k7_cli.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/k7_cli_handle.h"
#include "cli/k7_cli_query.h"
#include "cli/socket_input.h"
#include "cli/socket_read.h"

namespace {

using vqtcli::ReadEnd;
using vqtcli::ReadResult;
using vqtcli::SocketInput;

// Writes `command` and one line feed in a single send, so that the service never receives a
// command without its line feed. A send interrupted before it wrote a byte is repeated; a short
// send is a failure, as is one the peer can no longer take. The socket's send timeout bounds
// the wait, and MSG_NOSIGNAL keeps SIGPIPE away from the host.
bool WriteLine(int fd, const char* command, std::size_t len) {
  iovec parts[2];
  parts[0].iov_base = const_cast<char*>(command);
  parts[0].iov_len = len;
  parts[1].iov_base = const_cast<char*>("\n");
  parts[1].iov_len = 1;
  msghdr message{};
  message.msg_iov = len > 0 ? parts : parts + 1;
  message.msg_iovlen = len > 0 ? 2 : 1;
  ssize_t n;
  do {
    n = sendmsg(fd, &message, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n >= 0 && static_cast<std::size_t>(n) == len + 1;
}

int FailWith(k7_cli_handle* handle, int reason) {
  k7_cli_close(handle);
  errno = reason;
  return 0;
}

void SetSendTimeout(int fd, int timeout_ms) {
  // The send timeout also bounds a connect whose listen queue is full (it then fails with
  // EAGAIN). A timeout below 1 ms would mean "wait forever" here, so 1 ms is the floor.
  int ms = timeout_ms > 0 ? timeout_ms : 1;
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Learns the prompt on the handle's fresh connection: drains what the service sends on its own,
// writes an empty line and takes everything answered until silence. 1, or 0 with errno (the
// handle is left open; the caller closes it).
int LearnPrompt(k7_cli_handle* handle) {
  if (handle->timeout_ms < 0) {
    errno = EINVAL;
    return 0;
  }
  SocketInput input(handle->fd, handle->timeout_ms, &handle->receive_timeout_us);
  ReadResult drained;
  if (!vqtcli::Drain(input, drained)) return 0;
  if (!WriteLine(handle->fd, "", 0)) return 0;
  input.ExpectAnswer();
  char* prompt = nullptr;
  ReadResult answer;
  answer.reply = &prompt;
  if (!vqtcli::ReadUntilQuiet(input, answer)) return 0;
  if (prompt[0] == '\0') {
    // Every reply would end at once on an empty prompt, so every refusal would read as an
    // acceptance: a service that gives none is not one to talk to.
    std::free(prompt);
    errno = EPROTO;
    return 0;
  }
  std::free(handle->prompt);
  handle->prompt = prompt;
  return 1;
}

}  // namespace

extern "C" {

int k7_cli_read_socket(int fd, char** reply, const char* terminator, int timeout_ms) {
  if (timeout_ms < 0) {
    errno = EINVAL;
    return 0;
  }
  SocketInput input(fd, timeout_ms);
  ReadResult result;
  result.reply = reply;
  if (terminator != nullptr) return vqtcli::ReadReply(input, terminator, result);
  if (reply != nullptr) return vqtcli::ReadUntilQuiet(input, result);
  return vqtcli::Drain(input, result);
}

int k7_cli_read_prompt(k7_cli_handle* handle) {
  if (handle->fd == -1) {
    errno = EBADF;
    return 0;
  }
  if (!LearnPrompt(handle)) return FailWith(handle, errno == EPROTO ? EPROTO : EIO);
  return 1;
}

int k7_cli_open(k7_cli_handle* handle) {
  if (handle->fd != -1) {
    errno = EISCONN;
    return 0;
  }
  handle->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle->fd < 0) {
    handle->fd = -1;
    return 0;
  }
  handle->receive_timeout_us = 0;  // a new socket waits without bound until it is set
  SetSendTimeout(handle->fd, handle->timeout_ms);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, handle->path, sizeof address.sun_path - 1);
  int connected;
  do {
    // A connect that a signal interrupted while the service's queue was full has not
    // connected (UNIX sockets connect at once or not at all), so it is made again.
    connected = connect(handle->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (connected != 0 && errno == EINTR);
  if (connected != 0) {
    int reason = errno;
    close(handle->fd);
    handle->fd = -1;
    errno = reason;
    return 0;
  }
  return k7_cli_read_prompt(handle);
}

k7_cli_handle* k7_cli_initialise(const char* path, int timeout_ms) {
  if (path == nullptr || timeout_ms == 0) {
    errno = EINVAL;
    return nullptr;
  }
  if (strnlen(path, sizeof(sockaddr_un::sun_path)) >= sizeof(sockaddr_un::sun_path)) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  if (access(path, F_OK) != 0) {
    errno = ENODEV;
    return nullptr;
  }
  auto* handle = static_cast<k7_cli_handle*>(std::calloc(1, sizeof(k7_cli_handle)));
  if (handle == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  handle->fd = -1;
  handle->timeout_ms = timeout_ms;
  handle->path = strdup(path);
  if (handle->path == nullptr) {
    std::free(handle);
    errno = ENOMEM;
    return nullptr;
  }
  if (!k7_cli_open(handle)) {
    k7_cli_shutdown(&handle);
    errno = EIO;
    return nullptr;
  }
  return handle;
}

int k7_cli_command(k7_cli_handle* handle, const char* command, char** reply, int timeout_ms) {
  return vqtcli::Exchange(handle, command, reply, nullptr, timeout_ms, nullptr);
}

int k7_cli_query(k7_cli_handle* handle, const char* command, char** reply, int timeout_ms) {
  if (handle == nullptr || command == nullptr || reply == nullptr) {
    errno = EINVAL;
    return 0;
  }
  return k7_cli_command(handle, command, reply, timeout_ms == 0 ? handle->timeout_ms : timeout_ms);
}

int k7_cli_send(k7_cli_handle* handle, const char* command) {
  if (handle == nullptr || command == nullptr) {
    errno = EINVAL;
    return 0;
  }
  return k7_cli_command(handle, command, nullptr, handle->timeout_ms);
}

int k7_cli_close(k7_cli_handle* handle) {
  if (handle->fd == -1) return -1;
  int result = close(handle->fd);
  handle->fd = -1;
  return result;
}

void k7_cli_shutdown(k7_cli_handle** handle) {
  if (handle == nullptr || *handle == nullptr) return;
  int saved = errno;  // callers report their own reason after a shutdown
  k7_cli_close(*handle);
  std::free((*handle)->path);
  std::free((*handle)->prompt);
  std::free(*handle);
  *handle = nullptr;
  errno = saved;
}

void safefree(void** pointer) {
  if (pointer == nullptr) return;
  std::free(*pointer);
  *pointer = nullptr;
}

}  // extern "C"

int vqtcli::Exchange(k7_cli_handle* handle, const char* command, char** reply,
                     std::size_t* length, int timeout_ms, ExchangeEnd* end) {
  if (end != nullptr) *end = ExchangeEnd::kFailed;
  if (handle->fd == -1 && !k7_cli_open(handle)) {
    errno = EIO;
    return 0;
  }
  if (timeout_ms < 0) return FailWith(handle, EIO);  // a read with it always fails
  // Leftovers, such as output that arrived behind an earlier prompt.
  SocketInput leftovers(handle->fd, 0, &handle->receive_timeout_us);
  ReadResult drained;
  if (!Drain(leftovers, drained)) return FailWith(handle, EIO);
  if (drained.end == ReadEnd::kEndOfStream) {
    // The service closed the connection while it was idle. Nothing has been sent on it, so the
    // command goes out on a new one rather than failing on the dead one.
    k7_cli_close(handle);
    if (!k7_cli_open(handle)) {
      errno = EIO;
      return 0;
    }
  }
  if (!WriteLine(handle->fd, command, std::strlen(command))) return FailWith(handle, EIO);
  SocketInput input(handle->fd, timeout_ms, &handle->receive_timeout_us);
  input.ExpectAnswer();
  ReadResult answer;
  answer.reply = reply;
  answer.length = length;
  if (!ReadReply(input, handle->prompt, answer)) {
    if (end != nullptr && errno == EMSGSIZE) *end = ExchangeEnd::kTooLong;
    return FailWith(handle, EIO);
  }
  if (answer.end != ReadEnd::kTerminator) {
    // The service fell out of step: whatever it sends later would be taken for the next
    // command's reply. The next command starts on a fresh connection instead.
    k7_cli_close(handle);
    if (end != nullptr) *end = ExchangeEnd::kOutOfStep;
    return 1;
  }
  if (end != nullptr) *end = ExchangeEnd::kInStep;
  return 1;
}
