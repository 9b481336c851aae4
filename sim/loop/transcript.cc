/*
 * Turns each event of a connection into one JSON object on a line of its own. The five handlers
 * only call Write, passing null for what their event lacks, and Write leaves such fields out. All
 * of them share the stream the constructor opened, so records stand in the order of the calls.
 */
#include "sim/loop/transcript.h"

#include <chrono>
#include <ctime>
#include <stdexcept>

#include "sim/base/json_line.h"
#include "sim/base/utc_time.h"

namespace vqtsim {
namespace {

// Gives two lowercase digits for each byte, the high half first: a line feed becomes 0a. The
// loop's unsigned char keeps bytes from 0x80 up from turning into negative indexes.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xf];
  }
  return hex;
}

}  // namespace

Transcript::Transcript(const std::string& path) : out_(path, std::ios::trunc | std::ios::binary) {
  if (!out_) throw std::runtime_error("cannot write the transcript file " + path);
}

void Transcript::OnConnect(int connection) { Write(connection, "connect", nullptr); }

void Transcript::OnLine(int connection, const std::string& line) {
  Write(connection, "line", &line);
}

void Transcript::OnDisconnect(int connection) { Write(connection, "disconnect", nullptr); }

void Transcript::OnDrop(int connection, const std::string& reason) {
  Write(connection, "drop", nullptr, &reason);
}

void Transcript::OnMismatch(int connection, const std::string& reason, const std::string* line,
                            const std::string* expected) {
  Write(connection, "mismatch", line, &reason, expected);
}

void Transcript::Write(int connection, const char* event, const std::string* line,
                       const std::string* reason, const std::string* expected) {
  JsonObject record(JsonObject::KeyOrder::kSorted);
  record.Set("time", UtcNow()).Set("connection", connection).Set("event", event);
  if (reason != nullptr) record.Set("reason", *reason);
  if (expected != nullptr) record.Set("expected", *expected);
  std::string text;
  // Dump throws JsonError on text that is not UTF-8. A record with neither line nor expected has
  // no fallback, so an error there goes on to the caller.
  if (line != nullptr || expected != nullptr) {
    if (line != nullptr) record.Set("line", *line);
    try {
      text = record.Dump();
    } catch (const JsonError&) {
      // Not UTF-8: keep a readable approximation and the exact bytes beside it.
      if (line != nullptr) record.Set("hex", Hex(*line));
      text = record.DumpReplacingInvalid();
    }
  } else {
    text = record.Dump();
  }
  // Flushed at once, so that the transcript can be followed while the service runs.
  out_ << text << '\n' << std::flush;
}

}  // namespace vqtsim
