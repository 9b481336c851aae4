// A transcript file's lines as written, each record's time as T ("time":T), for comparing the
// rest of each line byte for byte.
#ifndef VQTCLI_TESTS_SIM_TRANSCRIPT_LINES_H
#define VQTCLI_TESTS_SIM_TRANSCRIPT_LINES_H

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/record_time.h"

namespace vqttest {

inline std::vector<std::string> TranscriptLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(WithoutRecordTime(line, "time"));
  return lines;
}

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SIM_TRANSCRIPT_LINES_H
