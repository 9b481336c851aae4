/*
 * Formats one clock reading as UTC text: the whole seconds go through calendar fields and the
 * milliseconds are appended, so 1500 ms after the epoch gives 1970-01-01T00:00:01.500Z.
 */
#include "sim/base/utc_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vqtsim {

std::string UtcNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[40];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &parts);
  char result[48];
  std::snprintf(result, sizeof(result), "%s.%03dZ", text, static_cast<int>(millis));
  return result;
}

}  // namespace vqtsim
