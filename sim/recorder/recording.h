// A recording of CLI connections: every byte either side sent, when, and how each connection
// ended, as JSON Lines. Written by the proxy (proxy.h), served again by the replay
// (replay.h), and readable (and editable) by hand.
//
// The first line names the format: {"recording": "vqt-cli-sim", "format": 1, "target": PATH,
// "started": "2026-01-02T03:04:05.678Z"}. Every further line is one event of one connection:
//   {"connection": 1, "us": 0, "event": "connect"}
//   {"connection": 1, "us": 153, "event": "data", "from": "service", "data": "Device CLI..."}
//   {"connection": 1, "us": 100412, "event": "data", "from": "client", "data": "\n"}
//   {"connection": 1, "us": 100590, "event": "shutdown", "from": "client"}
//   {"connection": 1, "us": 100601, "event": "close", "from": "service", "reason": "..."}
// "us" is the time in microseconds since the connection was accepted. A "data" event is one
// read on that side, forwarded at once to the other. Its bytes are in "data" as a JSON string
// when they are valid UTF-8 (control bytes and NUL as JSON escapes, \u0000 and the like), and
// otherwise in "hex", two lowercase hexadecimal digits a byte: either way they come back
// exactly. "shutdown": that side stopped sending (a half-close) and still reads. "close": that
// side closed the connection, or it broke ("reason" says how); the connection ends there.
// A connection whose service could not be reached is a "connect" and a "close" from the
// service whose reason names the error. Written by RecordingWriter (recording_writer.h),
// which also says how a recording that broke off ends; read by recording_reader.h.
#ifndef VQTCLI_SIM_RECORDING_H
#define VQTCLI_SIM_RECORDING_H

#include <cstdint>
#include <string>

namespace vqtsim {

enum class Side { kClient, kService };

// The format's number, in the first line of every recording.
constexpr int kRecordingFormat = 1;

struct RecordedEvent {
  enum class Kind { kConnect, kData, kShutdown, kClose };
  int connection = 0;
  std::int64_t micros = 0;  // since the connection was accepted
  Kind kind = Kind::kConnect;
  Side from = Side::kClient;  // every kind but kConnect
  std::string bytes;          // kData
  std::string reason;         // kClose: how it broke; "" for a plain close
};

// The event as one line of the file, without its line feed.
std::string FormatEvent(const RecordedEvent& event);
}  // namespace vqtsim

#endif  // VQTCLI_SIM_RECORDING_H
