/*
 * Reads the replies file line by line into a map from command line to answer, and stops with an
 * exception at the first bad line.
 */
#include "sim/replies_file.h"

#include <fstream>
#include <stdexcept>

#include "sim/json_line.h"

namespace vqtsim {

std::map<std::string, std::string> LoadReplies(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the replies file " + path);
  std::map<std::string, std::string> replies;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string where = path + " line " + std::to_string(number) + ": ";
    try {
      const ParsedJson entry(text);
      if (!entry.IsObject() || !entry.HasString("line") || !entry.HasString("reply")) {
        throw std::runtime_error(where + "expected {\"line\": \"...\", \"reply\": \"...\"}");
      }
      replies[entry.String("line")] = entry.String("reply");
    } catch (const JsonError& error) {
      throw std::runtime_error(where + error.what());
    }
  }
  return replies;
}

}  // namespace vqtsim
