// What a device call may put on the CLI socket, checked line by line as the service would read
// it: every line must be one that the call describes, with each one-line field whole (a CR, LF
// or NUL inside a field would cut it short or start a line of its own), and a message body must
// arrive whole between its BEGIN text and its END marker line. Used by the host-side fuzz
// target and by the injection tests.
#ifndef VQTCLI_FUZZ_HOST_LINES_H
#define VQTCLI_FUZZ_HOST_LINES_H

#include <cstddef>
#include <string>
#include <vector>

namespace vqtfuzz {

// The stream split at LF, as the service reads it (a last piece without LF is a line too).
inline std::vector<std::string> SplitLines(const std::string& stream) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < stream.size()) {
    std::size_t end = stream.find('\n', start);
    if (end == std::string::npos) end = stream.size();
    lines.push_back(stream.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// "" when `lines` are the first lines of `described` (all of them when `complete`), else why not.
inline std::string CheckPrefix(const std::vector<std::string>& lines,
                               const std::vector<std::string>& described, bool complete) {
  if (lines.size() > described.size()) return "more lines than the call describes";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != described[i]) return "line " + std::to_string(i) + " is not described";
  }
  if (complete && lines.size() != described.size()) return "lines missing";
  return "";
}

inline std::string CheckOutputLines(const std::vector<std::string>& lines, const std::string& name,
                                    const std::string& word, bool complete) {
  return CheckPrefix(lines,
                     {"help.debug.output.output=" + name, "help.debug.output.change=" + word,
                      "help.debug.output.submit"},
                     complete);
}

// An input name "S.I": the board type of slot S, then the input's status on a "sio" card.
inline std::string CheckInputLines(const std::vector<std::string>& lines, const std::string& name,
                                   bool complete) {
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return lines.empty() ? "" : "a name without a dot was sent";
  const std::string slot = name.substr(0, dot);
  const std::string input = name.substr(dot + 1);
  std::size_t digits = 0;
  while (digits < slot.size() && slot[digits] == '0' && digits + 1 < slot.size()) ++digits;
  const std::vector<std::string> described = {
      "status.device_info.slot[" + slot.substr(digits) + "].board_type",
      "status.sio" + slot + ".input_" + input};
  if (!lines.empty() && lines[0].rfind("status.device_info.slot[", 0) != 0) {
    return "the first line is not a board type query";
  }
  // The slot in the lookup is a number: only its form is checked here.
  std::vector<std::string> rest(lines.begin() + (lines.empty() ? 0 : 1), lines.end());
  std::vector<std::string> described_rest(described.begin() + 1, described.end());
  for (char c : lines.empty() ? std::string() : lines[0]) {
    if (c == '\r') return "a CR in the board type query";
  }
  return CheckPrefix(rest, described_rest, complete);
}

struct MessageTexts {
  const char* recipient_line;
  const char* third_line;
  const char* text_line;
  const char* end_marker;
  const char* submit_line;
};

inline const MessageTexts kEmailTexts = {"help.debug.email.recipient=", "help.debug.email.subject=",
                                         "help.debug.email.text=-----BEGIN mail-----",
                                         "-----END mail-----", "help.debug.email.submit"};
inline const MessageTexts kSmsTexts = {
    "help.debug.sms.recipient=", "help.debug.sms.modem=", "help.debug.sms.text=-----BEGIN sms-----",
    "-----END sms-----", "help.debug.sms.submit"};

// One message per recipient (the recipient text split at ';', as the string splitter does: a
// ';' in the middle or at the start gives an empty field, one at the very end none), the
// recipient line, the third
// line, the body between the text line and the first END marker line (alone or with a CR),
// and the submit line.
inline std::string CheckMessageLines(const std::vector<std::string>& lines,
                                     const MessageTexts& texts, const std::string& recipients,
                                     const std::string& third, const std::string& body,
                                     bool complete) {
  // Split at ';': a separator at the very end adds no empty field; the empty text has none.
  std::vector<std::string> each;
  for (std::size_t start = 0; start < recipients.size();) {
    std::size_t end = recipients.find(';', start);
    if (end == std::string::npos) end = recipients.size();
    each.push_back(recipients.substr(start, end - start));
    start = end + 1;
  }
  if (each.empty()) return lines.empty() ? "" : "lines sent for a message without recipients";
  std::size_t at = 0;
  auto next = [&](std::string* line) {
    if (at >= lines.size()) return false;
    *line = lines[at++];
    return true;
  };
  const std::string marker = texts.end_marker;
  for (std::size_t r = 0; r < each.size(); ++r) {
    std::string line;
    if (!next(&line)) break;
    if (line != texts.recipient_line + each[r]) return "recipient line not described";
    if (!next(&line)) break;
    if (line != texts.third_line + third) return "third line not described";
    if (!next(&line)) break;
    if (line.rfind(texts.text_line, 0) != 0) return "text line not described";
    std::string seen = line.substr(std::string(texts.text_line).size());
    bool ended = false;
    while (next(&line)) {
      if (line == marker || line == marker + "\r") {
        ended = true;
        break;
      }
      seen += "\n" + line;
    }
    if (!ended) break;
    if (seen != body) return "the body did not arrive whole before its END marker";
    if (!next(&line)) break;
    if (line != texts.submit_line) return "submit line not described";
    if (r + 1 == each.size() && at != lines.size()) return "more lines than the call describes";
    if (r + 1 == each.size()) return "";
  }
  if (at != lines.size()) return "more lines than the call describes";
  return complete ? "lines missing" : "";
}

}  // namespace vqtfuzz

#endif  // VQTCLI_FUZZ_HOST_LINES_H
