/*
 * Reads a regular file in blocks, joins the pieces of each line and hands it to a callback. The
 * file is opened, checked for kind and size, and only then read. The line number advances after
 * the callback returns, so a message raised meanwhile names the line being worked on. Both bounds
 * are checked again on each block, before its bytes are added to a line.
 */
#include "sim/base/text_file_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace vqtsim {
namespace {

constexpr std::size_t kReadBytes = 64 * 1024;

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something else";
}

// Closes the descriptor on every way out of ReadTextLines, exceptions included. It must be given
// an open one, and copying is barred so that it is closed once.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

void ReadTextLines(const std::string& path, const std::string& what, TextFileBounds bounds,
                   const std::function<void(const std::string& line, int number)>& take) {
  const std::string cannot = "cannot read " + what + " " + path;
  // Nonblocking, so that a FIFO without a writer does not hold the program in open(); a
  // regular file reads the same either way.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(cannot + ": " + std::strerror(errno));
  const Descriptor file(fd);
  struct stat info {};
  // Asks the open descriptor, not the path, so the checks concern the very file that is read.
  if (fstat(fd, &info) != 0) throw std::runtime_error(cannot + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) {
    throw std::runtime_error(cannot + ": it is " + KindOf(info.st_mode) + ", not a regular file");
  }
  if (static_cast<std::size_t>(info.st_size) > bounds.file_bytes) {
    throw std::runtime_error(cannot + ": it holds " + std::to_string(info.st_size) +
                             " bytes, more than the " + std::to_string(bounds.file_bytes) +
                             " a file may hold");
  }
  int number = 1;
  // Captures `number` by reference, so the text names the line current at the time of the call.
  const auto where = [&] { return path + " line " + std::to_string(number) + ": "; };
  try {
    std::vector<char> buffer(kReadBytes);
    std::string line;
    std::size_t total = 0;
    const auto deliver = [&] {
      try {
        take(line, number);
      } catch (const std::runtime_error& error) {
        // Rethrown as a plain runtime_error with the place in front; a bad_alloc passes by to the
        // outer handler.
        throw std::runtime_error(where() + error.what());
      }
      line.clear();
      ++number;
    };
    while (true) {
      const ssize_t n = read(fd, buffer.data(), buffer.size());
      // A signal interrupted the read before any data came, so it is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        throw std::runtime_error(cannot + " at line " + std::to_string(number) + ": " +
                                 std::strerror(errno));
      }
      if (n == 0) break;
      total += static_cast<std::size_t>(n);
      if (total > bounds.file_bytes) {
        // The file grew after it was measured.
        throw std::runtime_error(where() + "the file goes on beyond the " +
                                 std::to_string(bounds.file_bytes) + " bytes it may hold");
      }
      const char* next = buffer.data();
      const char* const end = buffer.data() + n;
      while (next < end) {
        const auto* feed = static_cast<const char*>(std::memchr(next, '\n', end - next));
        const char* piece_end = feed != nullptr ? feed : end;
        // With a bound of 10, 6 bytes held and a piece of 5 make 11 and are refused, while exactly
        // 10 pass. Testing before the append keeps `line` within the bound.
        if (line.size() + static_cast<std::size_t>(piece_end - next) > bounds.line_bytes) {
          throw std::runtime_error(where() + "the line is longer than the " +
                                   std::to_string(bounds.line_bytes) + " bytes a line may hold");
        }
        line.append(next, piece_end);
        next = piece_end;
        if (feed != nullptr) {
          ++next;
          deliver();
        }
      }
    }
    // A last line without a feed is still delivered; a file ending in a feed leaves `line` empty,
    // so no extra line appears.
    if (!line.empty()) deliver();
  } catch (const std::bad_alloc&) {
    throw std::runtime_error(where() + "out of memory while loading the file");
  }
}

}  // namespace vqtsim
