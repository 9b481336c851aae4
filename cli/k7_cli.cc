// The CLI socket client. Only this file and the reads it calls touch the CLI service's socket.
#include <vqtcli/k7_cli.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/exchange.h"
#include "cli/k7_cli_handle.h"
#include "cli/prompt_signs.h"
#include "cli/reply_buffer.h"
#include "cli/socket_input.h"
#include "cli/socket_read.h"

namespace {

using vqtcli::Deadline;
using vqtcli::Failed;
using vqtcli::Outcome;
using vqtcli::SocketInput;

// The bound of one connect or one write: the handle's timeout, at least 1 ms (a send timeout
// of 0 would mean "wait forever").
int SendBoundMs(const k7_cli_handle* handle) {
  return handle->timeout_ms > 0 ? handle->timeout_ms : 1;
}

// Sets the socket's send timeout, which bounds a connect whose listen queue is full (it then
// fails with EAGAIN) and a write that the service does not take. Skipped when it is already
// set so; at least 1 us.
bool SetSendTimeout(k7_cli_handle* handle, long long us) {
  return vqtcli::SetSocketTimeout(handle->fd, SO_SNDTIMEO, us < 1 ? 1 : us,
                                  &handle->send_timeout_us);
}

// A blocking call on the socket that a signal interrupted goes on with what remains of its
// bound, not with a fresh one: a host whose interval timer fires more often than the bound
// would otherwise wait forever. False (errno EAGAIN) once the bound has passed.
bool NarrowSendTimeout(k7_cli_handle* handle, const Deadline& deadline) {
  const long long left_ns = deadline.RemainingNs();
  if (left_ns == 0) {
    errno = EAGAIN;
    return false;
  }
  return SetSendTimeout(handle, (left_ns + 999) / 1000);
}

// Writes `command` and one line feed, so that the service never receives a command without its
// line feed: one send, unless a signal or a full socket buffer cuts it short; then the rest
// follows (each byte goes out once). As for a read, the bound is on the service's silence: each
// send waits at most the handle's timeout for the service to take more, and a signal that
// interrupts a send that took nothing leaves it only what remained of that wait. A send that
// cannot go on within the bound, or that the peer can no longer take, is a failure.
// MSG_NOSIGNAL keeps SIGPIPE away from the host.
bool WriteLine(k7_cli_handle* handle, const char* command, std::size_t len) {
  iovec parts[2];
  parts[0].iov_base = const_cast<char*>(command);
  parts[0].iov_len = len;
  parts[1].iov_base = const_cast<char*>("\n");
  parts[1].iov_len = 1;
  msghdr message{};
  message.msg_iov = len > 0 ? parts : parts + 1;
  message.msg_iovlen = len > 0 ? 2 : 1;
  Deadline deadline(SendBoundMs(handle));
  if (!SetSendTimeout(handle, SendBoundMs(handle) * 1000LL)) return false;
  for (;;) {
    const ssize_t n = sendmsg(handle->fd, &message, MSG_NOSIGNAL);
    if (n < 0 && errno != EINTR) return false;
    if (n > 0) {
      std::size_t sent = static_cast<std::size_t>(n);
      while (message.msg_iovlen > 0 && sent >= message.msg_iov->iov_len) {
        sent -= message.msg_iov->iov_len;
        ++message.msg_iov;
        --message.msg_iovlen;
      }
      if (message.msg_iovlen == 0) return true;
      message.msg_iov->iov_base = static_cast<char*>(message.msg_iov->iov_base) + sent;
      message.msg_iov->iov_len -= sent;
      // The service took bytes: the wait for it to take more starts afresh.
      deadline = Deadline(SendBoundMs(handle));
      if (!SetSendTimeout(handle, SendBoundMs(handle) * 1000LL)) return false;
    } else if (!NarrowSendTimeout(handle, deadline)) {
      return false;
    }
  }
}

// A host started with standard input, output or error closed (as some service managers start
// daemons) would be handed one of them for the socket, and whatever it or the library then
// printed would go to the CLI service as command lines. Such a descriptor moves above 2,
// close-on-exec kept. -1 (errno set) when `fd` is, or when it cannot move.
int AboveStandardDescriptors(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int reason = errno;
  close(fd);
  errno = reason;
  return moved;
}

// Closes the handle's connection and fails with errno `reason`.
Outcome FailWith(k7_cli_handle* handle, int reason) {
  k7_cli_close(handle);
  errno = reason;
  return Outcome::kFailed;
}

// Everything the service answers until it falls silent, after an empty line: *text (owned by
// the caller, *length bytes), or false with errno.
bool AnswerToEmptyLine(k7_cli_handle* handle, SocketInput& input, char** text,
                       std::size_t* length) {
  if (!WriteLine(handle, "", 0)) return false;
  input.ExpectAnswer();
  return !Failed(vqtcli::Read(input, nullptr, text, length));
}

// Learns the prompt on the handle's fresh connection: drains what the service sends on its own,
// writes an empty line and takes everything answered until silence. On a healthy service that
// is all: one empty line, two quiet periods. Two things go further, each at the cost of about
// one more quiet period:
// - Nothing answered: a service that greets late (a CLI started for each connection) may not
//   have answered yet, so the answer is awaited for one more quiet period.
// - An answer that shows the signs of holding more than the prompt (prompt_signs.h), as when
//   the greeting paused past the drain or came after it: one more empty line checks it. Its
//   answer ends at once on the text learnt when that was the prompt. Otherwise it is the
//   prompt, read until silence, and must be how the text learnt ends; if it is not, the
//   service cannot be kept in step with, and the connect fails (EIO) rather than keep a wrong
//   prompt.
// What this cannot tell: a greeting that pauses twice, once before the empty line is written
// and again before its first prompt, leaves a piece of the greeting alone in the answer,
// without either sign; and a pause inside the answer to the empty line itself leaves only the
// start of the prompt. 1, or 0 with errno (the handle is left open; the caller closes it).
int LearnPrompt(k7_cli_handle* handle) {
  if (handle->timeout_ms < 0) {
    errno = EINVAL;
    return 0;
  }
  SocketInput input(handle->fd, handle->timeout_ms, &handle->receive_timeout_us);
  if (Failed(vqtcli::Read(input, nullptr, nullptr, nullptr))) return 0;
  char* prompt = nullptr;
  std::size_t length = 0;
  if (!AnswerToEmptyLine(handle, input, &prompt, &length)) return 0;
  if (length == 0) {
    std::free(prompt);
    prompt = nullptr;
    if (Failed(vqtcli::Read(input, nullptr, &prompt, &length))) return 0;
  }
  if (length == 0) {
    // Every reply would end at once on an empty prompt, so every refusal would read as an
    // acceptance: a service that gives none is not one to talk to.
    std::free(prompt);
    errno = EPROTO;
    return 0;
  }
  if (vqtcli::MayHoldMoreThanThePrompt(prompt, length)) {
    char* check = nullptr;
    std::size_t check_length = 0;
    Outcome end = Outcome::kFailed;
    if (WriteLine(handle, "", 0)) {
      input.ExpectAnswer();
      end = vqtcli::Read(input, prompt, &check, &check_length);
    }
    if (Failed(end)) {
      std::free(prompt);
      return 0;
    }
    const bool confirmed = end == Outcome::kTerminator && check_length == 0;
    const bool learnt_again = end == Outcome::kSilence && check_length > 0 &&
                              check_length < length &&
                              std::memcmp(prompt + length - check_length, check, check_length) == 0;
    std::free(learnt_again ? prompt : check);
    if (learnt_again) prompt = check;
    if (!confirmed && !learnt_again) {
      std::free(prompt);
      errno = EIO;
      return 0;
    }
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
  return Failed(vqtcli::Read(input, terminator, reply, nullptr)) ? 0 : 1;
}

int k7_cli_read_prompt(k7_cli_handle* handle) {
  if (handle->fd == -1) {
    errno = EBADF;
    return 0;
  }
  if (LearnPrompt(handle)) return 1;
  FailWith(handle, errno == EPROTO ? EPROTO : EIO);
  return 0;
}

int k7_cli_open(k7_cli_handle* handle) {
  if (handle->fd != -1) {
    errno = EISCONN;
    return 0;
  }
  handle->fd = AboveStandardDescriptors(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (handle->fd < 0) {
    handle->fd = -1;
    return 0;
  }
  // A new socket waits without bound until its timeouts are set.
  handle->receive_timeout_us = 0;
  handle->send_timeout_us = 0;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, handle->path, sizeof address.sun_path - 1);
  const Deadline deadline(SendBoundMs(handle));
  bool connected = SetSendTimeout(handle, SendBoundMs(handle) * 1000LL);
  while (connected &&
         connect(handle->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // A connect that a signal interrupted while the service's queue was full has not
    // connected (UNIX sockets connect at once or not at all), so it is made again, with what
    // remains of its bound.
    connected = errno == EINTR && NarrowSendTimeout(handle, deadline);
  }
  if (!connected) {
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
  vqtcli::ReplyBuffer text(vqtcli::ReplyBuffer::kKeepAll, reply);
  const Outcome end =
      vqtcli::Exchange(handle, command, reply != nullptr ? &text : nullptr, timeout_ms);
  return Failed(end) ? 0 : 1;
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

// A short exchange costs three system calls: see SocketInput::Receive.
Outcome vqtcli::Exchange(k7_cli_handle* handle, const char* command, ReplySink* reply,
                         int timeout_ms) {
  if (handle->fd == -1 && !k7_cli_open(handle)) {
    errno = EIO;
    return Outcome::kFailed;
  }
  if (timeout_ms < 0) return FailWith(handle, EIO);  // a read with it always fails
  // Leftovers, such as output that arrived behind an earlier prompt.
  SocketInput leftovers(handle->fd, 0, &handle->receive_timeout_us);
  const Outcome drained = Read(leftovers, nullptr, nullptr, nullptr);
  if (Failed(drained)) return FailWith(handle, EIO);
  if (drained == Outcome::kEndOfStream) {
    // The service closed the connection while it was idle. Nothing has been sent on it, so the
    // command goes out on a new one rather than failing on the dead one.
    k7_cli_close(handle);
    if (!k7_cli_open(handle)) {
      errno = EIO;
      return Outcome::kFailed;
    }
  }
  if (!WriteLine(handle, command, std::strlen(command))) return FailWith(handle, EIO);
  SocketInput input(handle->fd, timeout_ms, &handle->receive_timeout_us);
  input.ExpectAnswer();
  const Outcome end = Read(input, handle->prompt, reply, /*to_the_real_end=*/true);
  if (Failed(end)) {
    FailWith(handle, EIO);
    return end;
  }
  // Out of step: whatever the service sends later would be taken for the next command's
  // reply. The next command starts on a fresh connection instead.
  if (end != Outcome::kTerminator && end != Outcome::kPromptInside) k7_cli_close(handle);
  return end;
}
