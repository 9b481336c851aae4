/*
 * Cuts setting texts such as "3=K7ETH" and "1.2=low" into their parts and reports malformed text
 * as nullopt, so callers must test before use.
 */
#include "sim/device/assignments.h"

#include <charconv>

namespace vqtsim {

std::optional<int> ParseInt(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* digits = (begin != end && *begin == '-') ? begin + 1 : begin;
  if (digits == end) return std::nullopt;
  for (const char* p = digits; p != end; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
  }
  int value = 0;
  auto result = std::from_chars(begin, end, value);
  // A number too large for int sets ec, so it is refused rather than cut short.
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

std::optional<std::pair<int, int>> ParseInputName(const std::string& text) {
  auto dot = text.find('.');
  if (dot == std::string::npos) return std::nullopt;
  auto slot = ParseInt(text.substr(0, dot));
  // "1.2.3" leaves "2.3" here, which ParseInt refuses.
  auto input = ParseInt(text.substr(dot + 1));
  if (!slot || !input) return std::nullopt;
  return std::make_pair(*slot, *input);
}

std::optional<std::pair<std::string, std::string>> SplitAssignment(const std::string& text) {
  auto equals = text.find('=');
  if (equals == std::string::npos) return std::nullopt;
  // Any later "=" stays in the value: "3=A=B" gives "3" and "A=B".
  return std::make_pair(text.substr(0, equals), text.substr(equals + 1));
}

bool IsInputLevel(const std::string& level) { return level == "high" || level == "low"; }

bool IsOutputState(const std::string& state) { return state == "open" || state == "close"; }

}  // namespace vqtsim
