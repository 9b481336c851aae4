// The recording parser against any file content: each line goes through the parser as the
// replay's loader gives it (cut at line feeds, within the line bound), and each event it yields
// into the replay's scripts. Checked on every input: a line is an event, or refused with a
// sentence, never a crash or undefined behaviour (numbers near and past 2^63 among them); every
// event comes back the same through the writer's format; every service delay in the scripts
// lies within the bound and the scripts within theirs.
//
// Input layout: the file's bytes, as they would be on disk.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/recorder/recording_reader.h"
#include "sim/recorder/replay_script.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "recording parser: %s\n", why.c_str());
  std::abort();
}

void CheckRoundTrip(const vqtsim::RecordedEvent& event) {
  const vqtsim::RecordedEvent back = vqtsim::ParseEvent(vqtsim::FormatEvent(event));
  using Kind = vqtsim::RecordedEvent::Kind;
  const bool same = back.connection == event.connection && back.micros == event.micros &&
                    back.kind == event.kind &&
                    (event.kind == Kind::kConnect || back.from == event.from) &&
                    back.bytes == (event.kind == Kind::kData ? event.bytes : "") &&
                    back.reason == (event.kind == Kind::kClose ? event.reason : "");
  if (!same) Fail("an event does not come back through the format: " + vqtsim::FormatEvent(event));
}

void CheckScripts(const std::vector<vqtsim::ReplayScript>& scripts) {
  for (const vqtsim::ReplayScript& script : scripts) {
    for (const vqtsim::ReplayStep& step : script.steps) {
      if (step.delay_us < 0 || step.delay_us > vqtsim::kMaxReplayDelayMicros) {
        Fail("a delay of " + std::to_string(step.delay_us) + " us in a script");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  vqtsim::RecordingParser parser;
  vqtsim::ReplayScripts scripts;
  std::size_t start = 0;
  try {
    while (start < file.size()) {
      std::size_t end = file.find('\n', start);
      if (end == std::string::npos) end = file.size();
      if (end - start > vqtsim::kMaxRecordingLineBytes) return 0;  // refused by the reader
      const std::string line = file.substr(start, end - start);
      start = end + 1;
      std::optional<vqtsim::RecordedEvent> event = parser.Parse(line);
      if (!event) continue;
      CheckRoundTrip(*event);
      scripts.Add(std::move(*event));
      if (scripts.held_bytes() > vqtsim::kMaxLoadedRecordingBytes) Fail("scripts beyond bound");
    }
  } catch (const std::runtime_error&) {
    return 0;  // a sentence for the user: the load ends there
  }
  CheckScripts(std::move(scripts).Finish());
  return 0;
}
