// A recording of CLI connections: every byte either side sent, when, and how each connection
// ended, as JSON Lines. Written by the proxy (sim/proxy.h), served again by the replay
// (sim/replay.h), and readable (and editable) by hand.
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
// service whose reason names the error. Written by RecordingWriter (sim/recording_writer.h),
// which also says how a recording that broke off ends.
#ifndef VQTCLI_SIM_RECORDING_H
#define VQTCLI_SIM_RECORDING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
// One line of the file back as an event; throws std::runtime_error, with one sentence, when
// it is not an event line.
RecordedEvent ParseEvent(const std::string& line);

struct RecordedConnection {
  int number = 0;
  std::vector<RecordedEvent> events;  // in the order recorded, the connect first
};

// What a recording file may hold, so that loading one takes bounded memory. A line, before
// its line feed: the recorders write at most about 400 KB (a read of 64 KiB, escaped), and the
// rest is room for a reply edited into one "data" field. The file: days of a host's traffic.
constexpr std::size_t kMaxRecordingLineBytes = std::size_t{16} << 20;
constexpr std::size_t kMaxRecordingFileBytes = std::size_t{128} << 20;

// The lines of a recording file, one at a time, in the file's order.
class RecordingParser {
 public:
  // One line of the file, without its line feed: its event, or none for a blank line or the
  // line that names the format. Throws std::runtime_error, with one sentence, when it is
  // neither, or an event of a connection whose connect has not come.
  std::optional<RecordedEvent> Parse(const std::string& line);

 private:
  std::set<int> connected_;
};

// Gives each event of the recording file at `path` to `take`, in the file's order. Only a
// regular file is read, within kMaxRecordingLineBytes and kMaxRecordingFileBytes. Throws
// std::runtime_error, with one sentence that names the file and the line, when the file cannot
// be read, goes beyond a bound, holds a line that is no event, or runs out of memory, and when
// `take` throws std::runtime_error or std::bad_alloc.
void ReadRecording(const std::string& path, const std::function<void(RecordedEvent&&)>& take);

// The connections of a recording file, in the order they were accepted. Throws
// std::runtime_error as ReadRecording does.
std::vector<RecordedConnection> LoadRecording(const std::string& path);

}  // namespace vqtsim

#endif  // VQTCLI_SIM_RECORDING_H
