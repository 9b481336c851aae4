// The CLI socket client. Only this file touches the CLI service's socket.
#include <vqtcli/k7_cli.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/k7_cli_handle.h"
#include "cli/k7_cli_query.h"
#include "cli/reply_buffer.h"
#include "cli/reply_scan.h"

namespace {

using vqtcli::ReplyBuffer;

// Bytes looked at per receive. Larger than a chunk so that a long reply costs few calls; what
// a read consumes is still decided chunk by chunk (see BytesConsumedThroughMatch). A whole
// number of chunks, so that a block taken whole ends where a chunk ends and the next block's
// chunks line up with those of a chunked read.
constexpr std::size_t kBlockSize = 655 * vqtcli::kChunkSize;
// Once the text is long, blocks grow with it, up to this many bytes (also whole chunks).
constexpr std::size_t kLargestBlock = 40 * kBlockSize;

std::size_t BlockFor(std::size_t text_size) {
  std::size_t block = text_size / 4 / vqtcli::kChunkSize * vqtcli::kChunkSize;
  return block < kBlockSize ? kBlockSize : block > kLargestBlock ? kLargestBlock : block;
}

// Waits until fd is readable. 1: readable (or closed, or in error: the next receive says
// which); 0: silent for timeout_ms; -1: the wait failed (errno set; EINTR is not retried).
int WaitReadable(int fd, int timeout_ms) {
  pollfd p{};
  p.fd = fd;
  p.events = POLLIN;
  int r = poll(&p, 1, timeout_ms);
  return r > 0 ? 1 : r;
}

// Removes `count` bytes that a peek has shown to be waiting.
bool ConsumePeeked(int fd, char* into, std::size_t count) {
  while (count > 0) {
    ssize_t n = recv(fd, into, count, MSG_DONTWAIT);
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// One write; a short write is a failure, as is a write the peer can no longer take. The
// socket's send timeout bounds the wait, and MSG_NOSIGNAL keeps SIGPIPE away from the host.
bool WriteOnce(int fd, const char* bytes, std::size_t len) {
  ssize_t n = send(fd, bytes, len, MSG_NOSIGNAL);
  return n >= 0 && static_cast<std::size_t>(n) == len;
}

// Reads with no terminator and no place: everything that arrives is dropped.
int Drain(int fd, int timeout_ms) {
  char scratch[4096];
  for (;;) {
    ssize_t n = recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n == 0) return 1;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return 0;
    if (timeout_ms == 0) return 1;  // nothing waiting, and no time to wait for more
    int ready = WaitReadable(fd, timeout_ms);
    if (ready <= 0) return ready == 0 ? 1 : 0;
  }
}

int FailWithEio(k7_cli_handle* handle) {
  k7_cli_close(handle);
  errno = EIO;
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

// The read behind k7_cli_read_socket. `wait_first`: the caller has just written a command, so
// the answer is not there yet and the read starts with the wait instead of a receive.
// `length`, when not null, receives the reply's length.
int ReadSocket(int fd, char** reply, const char* terminator, int timeout_ms, bool wait_first,
               std::size_t* length) {
  if (timeout_ms < 0) {
    errno = EINVAL;
    return 0;
  }
  if (reply == nullptr && terminator == nullptr) return Drain(fd, timeout_ms);

  const std::size_t term_len = terminator != nullptr ? std::strlen(terminator) : 0;
  // Without a place for the reply only the bytes that may start a terminator are kept.
  ReplyBuffer text(reply == nullptr ? term_len : ReplyBuffer::kKeepAll);
  // Once a NUL has arrived the text is complete: the rest is read until silence and dropped.
  bool complete = false;
  bool ended_on_terminator = false;
  // The first receive takes one chunk outright: exactly what a chunked read consumes, so it
  // needs no peek, and a short reply costs one receive. Later ones look at whole blocks.
  bool first = true;
  while (!ended_on_terminator) {
    if (wait_first) {
      wait_first = false;
      int ready = WaitReadable(fd, timeout_ms);
      if (ready < 0) return 0;
      if (ready == 0) break;
    }
    const std::size_t want = first ? vqtcli::kChunkSize : BlockFor(text.size());
    if (!text.ReserveBlock(want)) {
      errno = ENOMEM;
      return 0;
    }
    // Peek while a terminator may still come, so that nothing behind its chunk is consumed.
    const bool peek = terminator != nullptr && !complete && !first;
    char* block = text.end();
    ssize_t got = recv(fd, block, want, MSG_DONTWAIT | (peek ? MSG_PEEK : 0));
    if (got < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) return 0;
      if (timeout_ms == 0) break;  // nothing waiting, and no time to wait for more
      int ready = WaitReadable(fd, timeout_ms);
      if (ready < 0) return 0;
      if (ready == 0) break;
      continue;
    }
    first = false;
    if (got == 0) break;
    if (complete) continue;

    const std::size_t block_len = static_cast<std::size_t>(got);
    const void* nul = std::memchr(block, '\0', block_len);
    const std::size_t valid = nul != nullptr
                                  ? static_cast<std::size_t>(static_cast<const char*>(nul) - block)
                                  : block_len;
    std::size_t consumed = block_len;
    std::size_t text_len = text.size() + valid;
    if (terminator != nullptr) {
      std::size_t at = vqtcli::FindTerminator(text.data(), text.size() + valid, text.size(),
                                              terminator, term_len);
      if (at != vqtcli::kNotFound) {
        consumed = vqtcli::BytesConsumedThroughMatch(block_len, at + term_len - text.size());
        text_len = at;
        ended_on_terminator = true;
      }
      if (peek && !ConsumePeeked(fd, block, consumed)) return 0;
    }
    text.Commit(text_len);
    if (nul != nullptr) complete = true;
  }
  if (reply != nullptr) {
    const std::size_t text_len = text.size();
    char* out = text.Release();
    if (out == nullptr) {
      errno = ENOMEM;
      return 0;
    }
    *reply = out;
    if (length != nullptr) *length = text_len;
  }
  return 1;
}

// One command line and its reply; `length`, when not null, receives the reply's length.
int Exchange(k7_cli_handle* handle, const char* command, char** reply, std::size_t* length,
             int timeout_ms) {
  if (handle->fd == -1 && !k7_cli_open(handle)) {
    errno = EIO;
    return 0;
  }
  // Leftovers, such as output behind an earlier reply that ended on silence.
  if (!k7_cli_read_socket(handle->fd, nullptr, nullptr, 0)) return FailWithEio(handle);
  const std::size_t len = std::strlen(command);
  if (len > 0 && !WriteOnce(handle->fd, command, len)) return FailWithEio(handle);
  if (!WriteOnce(handle->fd, "\n", 1)) return FailWithEio(handle);
  if (!ReadSocket(handle->fd, reply, handle->prompt, timeout_ms, true, length)) {
    return FailWithEio(handle);
  }
  return 1;
}

}  // namespace

extern "C" {

int k7_cli_read_socket(int fd, char** reply, const char* terminator, int timeout_ms) {
  return ReadSocket(fd, reply, terminator, timeout_ms, false, nullptr);
}

int k7_cli_read_prompt(k7_cli_handle* handle) {
  if (handle->fd == -1) {
    errno = EBADF;
    return 0;
  }
  if (!k7_cli_read_socket(handle->fd, nullptr, nullptr, handle->timeout_ms)) {
    return FailWithEio(handle);
  }
  if (!WriteOnce(handle->fd, "\n", 1)) return FailWithEio(handle);
  char* prompt = nullptr;
  if (!k7_cli_read_socket(handle->fd, &prompt, nullptr, handle->timeout_ms)) {
    return FailWithEio(handle);
  }
  std::free(handle->prompt);
  handle->prompt = prompt;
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
  SetSendTimeout(handle->fd, handle->timeout_ms);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, handle->path, sizeof address.sun_path - 1);
  if (connect(handle->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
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
  return Exchange(handle, command, reply, nullptr, timeout_ms);
}

int k7_cli_query(k7_cli_handle* handle, const char* command, char** reply, int timeout_ms) {
  return vqtcli::QueryWithLength(handle, command, reply, nullptr, timeout_ms);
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

int vqtcli::QueryWithLength(k7_cli_handle* handle, const char* command, char** reply,
                            std::size_t* length, int timeout_ms) {
  if (handle == nullptr || command == nullptr || reply == nullptr) {
    errno = EINVAL;
    return 0;
  }
  return Exchange(handle, command, reply, length,
                  timeout_ms == 0 ? handle->timeout_ms : timeout_ms);
}
