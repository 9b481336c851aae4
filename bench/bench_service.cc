// A minimal, fast line service for the benchmarks. It speaks the CLI protocol: a greeting and
// the prompt on connect, then for every line (the empty line included) its answer and the
// prompt. Answers:
//   "reply N"                                 N bytes of text (lines of 'x'), then the prompt
//   "noprompt"                                "x" and no prompt (the reader ends on silence)
//   "status.device_info.slot[N].board_type"   "K7SER"
//   "status.<board><slot>.input_<n>"          "high"
//   anything else                             the empty reply
// A client that shuts its writing side down gets its pending output, then the service closes.
// Single-threaded; output is queued per connection and written as the socket takes it.
//
// It stays apart from the simulator's service (sim/), which every test uses, because the
// benchmarks measure the clients: this service must cost next to nothing per exchange. It
// writes every reply from one shared pattern, with no copy, several pieces per system call,
// and up to 256 MiB; the simulator builds each answer as a string of its own, runs a device
// model, and drops a client that leaves more than 64 MiB unread, all of which would show in
// the figures as the service's time and memory, not the client's.
//
// Usage: vqtcli-bench-service SOCKET_PATH
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kGreeting[] = "vqtcli bench service\n";
constexpr char kPrompt[] = "\nbench> ";
constexpr std::size_t kMaxReply = 256u << 20;

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// The text of every "reply N" answer: the first N bytes of one shared pattern.
// A longer request makes a new pattern; pending output keeps the one it points into.
class Pattern {
 public:
  std::shared_ptr<std::string> Get(std::size_t n) {
    if (!text_ || n > text_->size()) {
      std::size_t size = n < (16u << 20) ? (16u << 20) : n;
      text_ = std::make_shared<std::string>(size, 'x');
      for (std::size_t i = 63; i < size; i += 64) (*text_)[i] = '\n';
    }
    return text_;
  }

 private:
  std::shared_ptr<std::string> text_;
};

// One piece of pending output: either borrowed bytes (the pattern, literals) or owned ones.
struct Piece {
  const char* data;
  std::size_t size;
  std::shared_ptr<std::string> owned;
};

struct Connection {
  int fd;
  std::string in;
  std::deque<Piece> out;
  std::size_t out_offset = 0;  // bytes of out.front() already written
  bool read_closed = false;
};

Pattern g_pattern;

void Queue(Connection& c, const char* data, std::size_t size) {
  if (size > 0) c.out.push_back(Piece{data, size, nullptr});
}

void Answer(Connection& c, const std::string& line) {
  bool prompt = true;
  if (line.rfind("reply ", 0) == 0) {
    std::size_t n = std::strtoull(line.c_str() + 6, nullptr, 10);
    if (n > kMaxReply) n = kMaxReply;
    if (n > 0) {
      auto text = g_pattern.Get(n);
      c.out.push_back(Piece{text->data(), n, text});
    }
  } else if (line == "noprompt") {
    Queue(c, "x", 1);
    prompt = false;
  } else if (line.rfind("status.device_info.slot[", 0) == 0) {
    Queue(c, "K7SER", 5);
  } else if (line.rfind("status.", 0) == 0 && line.find(".input_") != std::string::npos) {
    Queue(c, "high", 4);
  }
  if (prompt) Queue(c, kPrompt, sizeof kPrompt - 1);
}

// Writes as much pending output as the socket takes. False when the connection broke.
bool Flush(Connection& c) {
  while (!c.out.empty()) {
    iovec iov[16];
    int count = 0;
    std::size_t offset = c.out_offset;
    for (auto it = c.out.begin(); it != c.out.end() && count < 16; ++it, ++count) {
      iov[count].iov_base = const_cast<char*>(it->data + offset);
      iov[count].iov_len = it->size - offset;
      offset = 0;
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t n = sendmsg(c.fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    std::size_t left = static_cast<std::size_t>(n);
    while (left > 0) {
      std::size_t rest = c.out.front().size - c.out_offset;
      if (left >= rest) {
        left -= rest;
        c.out.pop_front();
        c.out_offset = 0;
      } else {
        c.out_offset += left;
        left = 0;
      }
    }
  }
  return true;
}

// Reads what is waiting and answers every complete line. False when the connection is over.
bool Receive(Connection& c) {
  char buf[65536];
  for (;;) {
    ssize_t n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      c.in.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) {
      c.read_closed = true;
      break;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    return false;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = c.in.find('\n', start);
    if (lf == std::string::npos) break;
    Answer(c, c.in.substr(start, lf - start));
    start = lf + 1;
  }
  c.in.erase(0, start);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SOCKET_PATH\n", argv[0]);
    return 2;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);
  g_pattern.Get(0);  // the 16 MiB pattern is ready before the first client comes

  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(argv[1]) >= sizeof address.sun_path) {
    std::fprintf(stderr, "socket path too long\n");
    return 2;
  }
  std::strcpy(address.sun_path, argv[1]);
  unlink(argv[1]);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 64) != 0) {
    std::perror("listen");
    return 1;
  }

  std::vector<std::unique_ptr<Connection>> connections;
  std::vector<pollfd> fds;
  while (!g_stop) {
    fds.clear();
    fds.push_back(pollfd{listener, POLLIN, 0});
    for (auto& c : connections) {
      short events = c->read_closed ? 0 : POLLIN;
      if (!c->out.empty()) events |= POLLOUT;
      fds.push_back(pollfd{c->fd, events, 0});
    }
    if (poll(fds.data(), fds.size(), 500) < 0) {
      if (errno == EINTR) continue;
      std::perror("poll");
      return 1;
    }
    std::vector<std::unique_ptr<Connection>> kept;
    for (std::size_t i = 0; i < connections.size(); ++i) {
      auto& c = connections[i];
      short re = fds[i + 1].revents;
      bool alive = true;
      if (re & (POLLIN | POLLHUP | POLLERR)) alive = Receive(*c);
      if (alive && !c->out.empty()) alive = Flush(*c);
      if (alive && c->read_closed && c->out.empty()) alive = false;
      if (alive) {
        kept.push_back(std::move(c));
      } else {
        close(c->fd);
      }
    }
    connections.swap(kept);
    if (fds[0].revents & POLLIN) {
      for (;;) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        Queue(*c, kGreeting, sizeof kGreeting - 1);
        Queue(*c, kPrompt, sizeof kPrompt - 1);
        if (Flush(*c)) {
          connections.push_back(std::move(c));
        } else {
          close(fd);
        }
      }
    }
  }
  for (auto& c : connections) close(c->fd);
  close(listener);
  unlink(argv[1]);
  return 0;
}
