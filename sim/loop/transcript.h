// The transcript file: every connection and every line received, as JSON Lines.
#ifndef VQTCLI_SIM_LOOP_TRANSCRIPT_H
#define VQTCLI_SIM_LOOP_TRANSCRIPT_H

#include <fstream>
#include <string>

#include "sim/loop/service_observer.h"

namespace vqtsim {

// Each record: {"time": "2026-01-02T03:04:05.678Z", "connection": 1, "event": "connect"},
// "event" being "connect", "line", "drop" or "disconnect"; a "line" record carries "line", and
// when the line is not valid UTF-8 also "hex", the line's bytes in hexadecimal; a "drop" record
// (the service ends a connection that misbehaved) carries "reason". A replay of a recording
// also writes "mismatch" records: what it received where the recording has something else,
// with "reason", the "line" received (when a line was) and the "expected" line (when the
// recording has one there).
class Transcript : public ServiceObserver {
 public:
  // Truncates the file; throws std::runtime_error when it cannot be opened.
  explicit Transcript(const std::string& path);

  void OnConnect(int connection) override;
  void OnLine(int connection, const std::string& line) override;
  void OnDisconnect(int connection) override;
  void OnDrop(int connection, const std::string& reason) override;
  void OnMismatch(int connection, const std::string& reason, const std::string* line,
                  const std::string* expected) override;

 private:
  void Write(int connection, const char* event, const std::string* line,
             const std::string* reason = nullptr, const std::string* expected = nullptr);

  std::ofstream out_;
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_LOOP_TRANSCRIPT_H
