#include "inputs/input_name_pattern.h"

#include <regex>

namespace vqtcli {

bool MatchesInputNamePattern(const std::string& name) {
  // Compiled once: building a std::regex costs far more than matching with it.
  static const std::regex kPattern("^\\d+.\\d+$", std::regex::ECMAScript);
  return std::regex_match(name, kPattern);
}

}  // namespace vqtcli
