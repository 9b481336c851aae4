// A recording file read back (the format: recording.h), for the replay and for the tests: each
// line checked as it is read, within stated bounds. Apart from the writer, so that a program
// that only records (vqtcli --record) carries no reader.
#ifndef VQTCLI_SIM_RECORDING_READER_H
#define VQTCLI_SIM_RECORDING_READER_H

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/recorder/recording.h"

namespace vqtsim {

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

#endif  // VQTCLI_SIM_RECORDING_READER_H
