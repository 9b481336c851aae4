/*
 * Turns a JSON Lines file into a map from exact command line to fixed reply, parsing it one line
 * at a time; the first malformed entry ends the whole load with an exception.
 */
#include "sim/service/replies_file.h"

#include <stdexcept>

#include "sim/base/json_line.h"
#include "sim/base/text_file_lines.h"

namespace vqtsim {

std::map<std::string, std::string> LoadReplies(const std::string& path) {
  std::map<std::string, std::string> replies;
  const std::string shape = R"(expected {"line": "...", "reply": "..."})";
  ReadTextLines(path, "the replies file", {kMaxRepliesLineBytes, kMaxRepliesFileBytes},
                [&](const std::string& text, int) {
                  // A carriage return counts as blank, so an empty line ending in CRLF is skipped,
                  // not parsed.
                  if (text.find_first_not_of(" \t\r") == std::string::npos) return;
                  // The JSON library's faults (JsonError) are runtime errors too.
                  const ParsedJson entry(text);
                  if (!entry.IsObject() || !entry.HasString("line") || !entry.HasString("reply")) {
                    throw std::runtime_error(shape);
                  }
                  replies[entry.String("line")] = entry.String("reply");
                });
  return replies;
}

}  // namespace vqtsim
