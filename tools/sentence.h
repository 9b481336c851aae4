// How the tool reports a failure: one sentence on standard error and the exit status of its
// kind.
#ifndef VQTCLI_TOOLS_SENTENCE_H
#define VQTCLI_TOOLS_SENTENCE_H

#include <cstddef>
#include <string>

#include "exit_status.h"

namespace vqttool {

// A failure that ends the program: its exit status and the sentence for standard error
// (without the program's name in front and without a line feed).
struct ToolError {
  ExitStatus status;
  std::string sentence;
};

// The most bytes of one value (a name, a line, a path, a reply) that a sentence shows. A value
// can be megabytes long (a name on standard input, a reply); a sentence shows its beginning
// and says how long it was. 128 bytes hold every path a UNIX socket can have (107 bytes) and
// any name a person types.
constexpr std::size_t kShownValueBytes = 128;

namespace sentence_detail {

// The bytes of `text` a sentence shows: at most kShownValueBytes, and never the first part of
// a UTF-8 character whose last byte would be cut off.
inline std::size_t ShownBytes(const std::string& text) {
  if (text.size() <= kShownValueBytes) return text.size();
  std::size_t end = kShownValueBytes;
  // A continuation byte (10xxxxxx) at the cut belongs to a character begun before it.
  for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
       ++back) {
    --end;
  }
  return end;
}

// `text` up to `end`, with CR, LF and NUL written as escapes (and, when `quoted`, double
// quotes and backslashes too), so that a value never breaks the one line of a sentence.
inline std::string Escaped(const std::string& text, std::size_t end, bool quoted) {
  std::string out;
  for (std::size_t i = 0; i < end; ++i) {
    const char c = text[i];
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\0') {
      out += "\\0";
    } else if (quoted && (c == '"' || c == '\\')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// What follows a value that was cut: its whole length.
inline std::string CutNote(const std::string& text, std::size_t end) {
  return end == text.size() ? "" : "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace sentence_detail

// `text` between double quotes, escaped; a value longer than kShownValueBytes is cut there and
// followed by its length, as in "<its first 128 bytes>"... (2097152 bytes).
inline std::string Quote(const std::string& text) {
  const std::size_t end = sentence_detail::ShownBytes(text);
  return "\"" + sentence_detail::Escaped(text, end, true) + "\"" +
         sentence_detail::CutNote(text, end);
}

// `text` as it stands in a sentence without quotes (a name already known to be one line, a
// path): cut and followed by its length as Quote does, line breaks and NULs escaped.
inline std::string Shown(const std::string& text) {
  const std::size_t end = sentence_detail::ShownBytes(text);
  return sentence_detail::Escaped(text, end, false) + sentence_detail::CutNote(text, end);
}

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_SENTENCE_H
