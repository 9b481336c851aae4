// The time of a record in the simulator's files ("2026-01-02T03:04:05.678Z") taken out of a
// line, so that the rest of the line can be compared byte for byte. Without a regular
// expression: <regex> costs a test source seconds of compile time.
#ifndef VQTCLI_TESTS_SUPPORT_RECORD_TIME_H
#define VQTCLI_TESTS_SUPPORT_RECORD_TIME_H

#include <cctype>
#include <cstddef>
#include <string>

namespace vqttest {

// `line` with the string member `key`'s value replaced by T ("time":T) when that value is such
// a time; `line` unchanged otherwise, so that it is then unlike any line expected with T.
inline std::string WithoutRecordTime(const std::string& line, const std::string& key) {
  static const char kShape[] = "0000-00-00T00:00:00.000Z";  // 0: any digit
  const std::string member = "\"" + key + "\":\"";
  const std::size_t start = line.find(member);
  if (start == std::string::npos) return line;
  const std::size_t value = start + member.size();
  const std::size_t length = sizeof kShape - 1;
  if (line.size() < value + length + 1 || line[value + length] != '"') return line;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = line[value + i];
    const bool fits =
        kShape[i] == '0' ? std::isdigit(static_cast<unsigned char>(c)) != 0 : c == kShape[i];
    if (!fits) return line;
  }
  return line.substr(0, start) + "\"" + key + "\":T" + line.substr(value + length + 1);
}

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_RECORD_TIME_H
