#include "sim/replies_file.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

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
      auto entry = nlohmann::json::parse(text);
      if (!entry.is_object() || !entry.contains("line") || !entry.contains("reply") ||
          !entry["line"].is_string() || !entry["reply"].is_string()) {
        throw std::runtime_error(where + "expected {\"line\": \"...\", \"reply\": \"...\"}");
      }
      replies[entry["line"].get<std::string>()] = entry["reply"].get<std::string>();
    } catch (const nlohmann::json::exception& error) {
      throw std::runtime_error(where + error.what());
    }
  }
  return replies;
}

}  // namespace vqtsim
