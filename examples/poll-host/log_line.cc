/*
 * Writes a text to a stream behind the current UTC time.
 */
#include "log_line.h"

#include <chrono>
#include <cstdio>
#include <ctime>

void WriteLine(std::ostream& out, const std::string& text) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The part below a second, which strftime cannot print: 1714564800250 leaves 250.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[40];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  // Starts on strftime's terminating NUL: 19 characters, then ".250Z".
  std::snprintf(stamp + length, sizeof stamp - length, ".%03dZ", static_cast<int>(millis));
  out << stamp << ' ' << text << std::endl;
}
