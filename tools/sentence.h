// How the tool reports a failure: one sentence on standard error and the exit status of its
// kind.
#ifndef VQTCLI_TOOLS_SENTENCE_H
#define VQTCLI_TOOLS_SENTENCE_H

#include <string>

#include "exit_status.h"

namespace vqttool {

// A failure that ends the program: its exit status and the sentence for standard error
// (without the program's name in front and without a line feed).
struct ToolError {
  ExitStatus status;
  std::string sentence;
};

// `text` between double quotes, with CR, LF, NUL, quotes and backslashes written as escapes,
// so that a quoted value never breaks the one line of a sentence.
inline std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\0') {
      out += "\\0";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_SENTENCE_H
