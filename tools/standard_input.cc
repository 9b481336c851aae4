#include "standard_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "sentence.h"

namespace vqttool {

std::string ReadStandardInput(std::size_t most, const std::string& what) {
  std::string text;
  char chunk[65536];
  while (text.size() < most) {
    const std::size_t want = std::min(sizeof chunk, most - text.size());
    const ssize_t n = read(STDIN_FILENO, chunk, want);
    // The read has no bound of its own (standard input is the user's), so a signal only
    // resumes it.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      throw ToolError{kUnexpected,
                      "cannot read " + what + " from standard input: " + std::strerror(errno)};
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace vqttool
