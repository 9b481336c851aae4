#include "message_body.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "sentence.h"

namespace vqttool {
namespace {

ToolError TooLong(const std::string& kind) {
  return {kBadName, "the " + kind + " was not sent: its body is longer than " +
                        std::to_string(kMaxBodyBytes) + " bytes"};
}

// Standard input up to `most` bytes; stops reading there.
std::string ReadStandardInput(std::size_t most) {
  std::string body;
  char chunk[65536];
  while (body.size() < most) {
    const std::size_t want = std::min(sizeof chunk, most - body.size());
    const ssize_t n = read(STDIN_FILENO, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      throw ToolError{kUnexpected,
                      std::string("cannot read the body from standard input: ") +
                          std::strerror(errno)};
    }
    if (n == 0) break;
    body.append(chunk, static_cast<std::size_t>(n));
  }
  return body;
}

}  // namespace

std::string MessageBody(bool from_text, const std::string& text, const std::string& kind) {
  if (from_text) {
    if (text.size() > kMaxBodyBytes) throw TooLong(kind);
    return text;
  }
  if (isatty(STDIN_FILENO)) {
    std::cerr << "vqtcli: reading the " << kind
              << "'s body from standard input until end of input (Ctrl-D); --text gives it "
                 "instead\n";
  }
  // One byte for the final line feed that is dropped, one to see that more follows.
  std::string body = ReadStandardInput(kMaxBodyBytes + 2);
  if (!body.empty() && body.back() == '\n') body.pop_back();
  if (body.size() > kMaxBodyBytes) throw TooLong(kind);
  return body;
}

}  // namespace vqttool
