// The program behind vqttest::LineService (see line_service.h for what it answers).
// Arguments: socket path, transcript path, greeting, prompt, close-after-lines, drip pause (ms),
// descriptor to write one byte to once listening, replies file (hex line, space, hex reply), and
// "echo" or "quiet" for lines without a fixed reply, and how many bytes to flood each new
// connection with before the greeting.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sim/favoured_thread.h"

namespace {

struct Client {
  int id;
  std::string pending;
  int lines = 0;
  bool gone = false;  // a write failed: lines are still recorded, no longer answered
};

std::string g_greeting, g_prompt;
int g_close_after = 0;
int g_drip_ms = 90;
int g_transcript = -1;
bool g_echo = true;
std::map<std::string, std::string> g_replies;

std::string FromHex(const std::string& hex) {
  std::string bytes;
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  }
  return bytes;
}

void Record(int id, const std::string& line) {
  static const char kHex[] = "0123456789abcdef";
  std::string record = "C" + std::to_string(id) + " ";
  for (unsigned char c : line) {
    record.push_back(kHex[c >> 4]);
    record.push_back(kHex[c & 15]);
  }
  record.push_back('\n');
  if (write(g_transcript, record.data(), record.size()) < 0) std::perror("transcript");
}

// 'A' when a connection is accepted, 'D' when it ends (after its last line was read).
void RecordEvent(char kind, int id) {
  std::string record = kind + std::to_string(id) + "\n";
  if (write(g_transcript, record.data(), record.size()) < 0) std::perror("transcript");
}

bool WriteAll(int fd, const char* data, std::size_t len) {
  while (len > 0) {
    ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const std::string& s) { return WriteAll(fd, s.data(), s.size()); }

// `count` bytes of text without a pause.
bool Flood(int fd, std::size_t count) {
  std::string block(65536, 'f');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
  while (count > 0) {
    std::size_t n = count < block.size() ? count : block.size();
    if (!WriteAll(fd, block.data(), n)) return false;
    count -= n;
  }
  return true;
}

// Answers one line; false when the connection is to be closed.
bool Answer(int fd, const std::string& line) {
  if (line.empty()) return WriteAll(fd, g_prompt);
  auto fixed = g_replies.find(line);
  if (fixed != g_replies.end()) return WriteAll(fd, fixed->second + g_prompt);
  if (line.rfind("flood ", 0) == 0) {
    return Flood(fd, std::strtoull(line.c_str() + 6, nullptr, 10)) && WriteAll(fd, g_prompt);
  }
  if (line.rfind("drip ", 0) == 0) {
    long left = std::strtol(line.c_str() + 5, nullptr, 10);
    for (; left > 0; --left) {
      usleep(static_cast<useconds_t>(g_drip_ms) * 1000);
      if (!WriteAll(fd, "d", 1)) return false;
    }
    return WriteAll(fd, g_prompt);
  }
  if (line == "nul") return WriteAll(fd, std::string("before\0after", 12) + g_prompt);
  if (line == "crash") {
    WriteAll(fd, "partial reply");
    kill(getpid(), SIGKILL);
  }
  if (line == "silent") return true;
  return WriteAll(fd, (g_echo ? "re:" + line : std::string()) + g_prompt);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 11) {
    std::fprintf(stderr,
                 "usage: %s socket transcript greeting prompt close-after drip-ms ready-fd replies "
                 "echo|quiet greeting-flood\n",
                 argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  vqtsim::FavourCallingThread();
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);

  const char* path = argv[1];
  g_transcript = open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  g_greeting = argv[3];
  g_prompt = argv[4];
  g_close_after = std::atoi(argv[5]);
  g_drip_ms = std::atoi(argv[6]);
  int ready = std::atoi(argv[7]);
  std::ifstream replies(argv[8]);
  std::string key, value;
  while (replies >> key) {
    // An empty reply is written as an empty field: the line then ends after the key.
    if (replies.peek() == ' ') replies.get();
    std::getline(replies, value);
    g_replies[FromHex(key)] = FromHex(value);
  }
  g_echo = std::string(argv[9]) == "echo";
  const std::size_t greeting_flood = std::strtoull(argv[10], nullptr, 10);

  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  if (listener < 0 || g_transcript < 0 ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4096) != 0) {
    std::perror("line service");
    return 1;
  }
  if (write(ready, "r", 1) != 1) return 1;
  close(ready);

  std::map<int, Client> clients;  // by descriptor
  int next_id = 1;
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    fds.push_back({listener, POLLIN, 0});
    for (auto& c : clients) fds.push_back({c.first, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        clients[fd] = Client{next_id++, "", 0, false};
        RecordEvent('A', clients[fd].id);
        if (!Flood(fd, greeting_flood) || !WriteAll(fd, g_greeting + g_prompt)) {
          close(fd);
          clients.erase(fd);
        }
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      int fd = fds[i].fd;
      Client& client = clients[fd];
      char buf[4096];
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      bool keep = n > 0;
      if (keep) client.pending.append(buf, static_cast<std::size_t>(n));
      std::size_t eol;
      while (keep && (eol = client.pending.find('\n')) != std::string::npos) {
        std::string line = client.pending.substr(0, eol);
        client.pending.erase(0, eol + 1);
        Record(client.id, line);
        ++client.lines;
        if (g_close_after > 0 && client.lines >= g_close_after) {
          keep = false;
        } else if (!client.gone && !Answer(fd, line)) {
          // The client is gone; what it sent before it went is still read and recorded.
          client.gone = true;
        }
      }
      if (!keep) {
        RecordEvent('D', client.id);
        close(fd);
        clients.erase(fd);
      }
    }
  }
}
