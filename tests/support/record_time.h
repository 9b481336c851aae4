// The time that the simulator's files and the tool's watch lines carry
// ("2026-01-02T03:04:05.678Z", UTC to the millisecond): recognised in a line, or taken out of
// it, so that the rest of the line can be compared byte for byte. Without a regular
// expression: <regex> costs a test source seconds of compile time.
#ifndef VQTCLI_TESTS_SUPPORT_RECORD_TIME_H
#define VQTCLI_TESTS_SUPPORT_RECORD_TIME_H

#include <cctype>
#include <cstddef>
#include <string>

namespace vqttest {

inline constexpr char kRecordTimeShape[] = "0000-00-00T00:00:00.000Z";  // 0: any digit
inline constexpr std::size_t kRecordTimeLength = sizeof kRecordTimeShape - 1;

// Whether `text` holds such a time at `pos`; what follows it is not looked at.
inline bool IsRecordTimeAt(const std::string& text, std::size_t pos) {
  if (pos > text.size() || text.size() - pos < kRecordTimeLength) return false;
  for (std::size_t i = 0; i < kRecordTimeLength; ++i) {
    const char c = text[pos + i];
    const char shape = kRecordTimeShape[i];
    const bool fits = shape == '0' ? std::isdigit(static_cast<unsigned char>(c)) != 0 : c == shape;
    if (!fits) return false;
  }
  return true;
}

// `line` with the string member `key`'s value replaced by T ("time":T) when that value is such
// a time; `line` unchanged otherwise, so that it is then unlike any line expected with T.
inline std::string WithoutRecordTime(const std::string& line, const std::string& key) {
  const std::string member = "\"" + key + "\":\"";
  const std::size_t start = line.find(member);
  if (start == std::string::npos) return line;
  const std::size_t value = start + member.size();
  const std::size_t end = value + kRecordTimeLength;  // where its closing quote must be
  if (!IsRecordTimeAt(line, value) || end >= line.size() || line[end] != '"') return line;
  return line.substr(0, start) + "\"" + key + "\":T" + line.substr(end + 1);
}

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_RECORD_TIME_H
