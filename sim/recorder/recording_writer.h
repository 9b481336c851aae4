// Writes a recording (recording.h) to its file from a thread of its own, so that the loop
// that records (the proxy's) never waits for the file: a full disk, a slow card or a file
// system that hangs costs the recording, never the forwarding. A write to a regular file
// waits for the disk whatever O_NONBLOCK says, which is why the writing needs a thread. The
// thread writes what came within a few milliseconds of an event in one write.
//
// A recording is whole up to the point where it broke off, and nothing after that point is
// in it: a recording with a hole would replay as a session that never happened. It breaks off
// at the first event that cannot be kept: a write that fails or comes up short (ENOSPC, EIO,
// EFBIG, EPIPE), or more than kMaxUnwrittenRecordingBytes waiting for a file that does not
// keep up. That is said at once, in one sentence; a line the file took only in part is cut
// off again, so that the last line is whole; every later event is counted. At the end, a
// recording that broke off gets a last line that says so, and a sentence says what was lost:
//   {"recording":"vqt-cli-sim","format":1,"broke_off":"2026-01-02T03:04:05.678Z",
//    "reason":"writing it failed (No space left on device)","events":1234,"lost":56}
// ("events": how many it holds; "lost": how many came after). The line names the format as
// the first line does, so that a reader of the format takes it as such and skips it.
#ifndef VQTCLI_SIM_RECORDING_WRITER_H
#define VQTCLI_SIM_RECORDING_WRITER_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "sim/recorder/recording.h"

namespace vqtsim {

// The most bytes of event lines that wait for the file: past it, the recording breaks off.
// Far above what a CLI session records in a second (about 170 bytes an exchange), and the
// size of over twenty of the largest events (a read of 65536 bytes written as escapes).
constexpr std::size_t kMaxUnwrittenRecordingBytes = std::size_t{8} << 20;
// How long the end of a recording waits for the file to take what still waits for it.
constexpr std::chrono::milliseconds kRecordingDrainBound{500};

class RecordingWriter {
 public:
  // What the writer has to say: one sentence, without the program's name or a line feed.
  // Called from either thread; may be empty.
  using Say = std::function<void(const std::string& sentence)>;

  // Takes `fd` (a file made for the recording, recording_file.h; closed by the writer)
  // and writes the format line to it, naming `target`; throws std::runtime_error, with one
  // sentence naming `path`, when that write fails.
  RecordingWriter(int fd, const std::string& path, const std::string& target, Say say);
  // Close(), unless done.
  ~RecordingWriter();
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  // Queues the event's line; never waits for the file.
  void Write(const RecordedEvent& event);
  // Ends the recording: waits at most `at_most` for the file to take what waits, then writes
  // the line of a recording that broke off and says what was lost. A file that still does not
  // take it is left to the writer's thread, which ends once its last write returns. True when
  // every event is in the file. Once; later calls give the same answer.
  bool Close(std::chrono::milliseconds at_most = kRecordingDrainBound);

 private:
  std::shared_ptr<struct RecordingWriterState> shared_;  // with the writer's thread, which may outlive this
  std::thread thread_;
  bool closed_ = false;
  bool complete_ = true;
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_RECORDING_WRITER_H
