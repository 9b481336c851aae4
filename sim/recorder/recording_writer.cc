#include "sim/recorder/recording_writer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "sim/base/json_line.h"
#include "sim/base/utc_time.h"
#include "sim/recorder/signal_free_thread.h"

namespace vqtsim {

struct RecordingWriterState {
  RecordingWriterState(int file, std::string file_path, RecordingWriter::Say sayer)
      : fd(file), path(std::move(file_path)), say(std::move(sayer)) {}
  ~RecordingWriterState() { close(fd); }

  const int fd;
  const std::string path;
  const RecordingWriter::Say say;

  std::mutex mutex;
  std::condition_variable to_writer;  // lines queued, or the end
  std::condition_variable to_owner;   // the format line written, or the thread done
  std::string queued;                 // whole lines
  std::uint64_t queued_events = 0;
  std::size_t writing_bytes = 0;  // what the thread is writing now
  std::uint64_t writing_events = 0;
  bool header_written = false;
  int header_error = 0;
  bool closing = false;
  bool abandoned = false;  // Close() stopped waiting: the thread ends after its write
  bool done = false;       // the thread has ended its work
  std::uint64_t events = 0;  // in the file, or queued for it while the recording is whole
  std::uint64_t lost = 0;
  std::string reason;      // why it broke off; "" while whole
  std::string broke_off;   // when
  std::atomic<bool> broken{false};  // reason is set: read without the lock, to spare a lost
                                    // event its formatting
  off_t whole_bytes = 0;  // the file's length up to its last whole line
};

namespace {

// The thread, woken by a first line, gathers what follows for this long (or until this much
// waits) and writes it in one go: a thread woken and a write for every event would cost each
// exchange a few microseconds more (two switches of a single core), and the file is no later
// for it than a follower of `tail -f` would notice.
constexpr std::chrono::milliseconds kGatherFor{5};
constexpr std::size_t kGatherBytes = 64 * 1024;

// Writes `bytes` whole, waiting as long as the file makes it wait; counts in `written` what
// the file took. 0, or the error that stopped it.
int WriteAll(int fd, const std::string& bytes, std::size_t* written) {
  *written = 0;
  while (*written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + *written, bytes.size() - *written);
    if (n > 0) {
      *written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor opened without waiting (recording_file.h): the thread waits here.
      pollfd entry{fd, POLLOUT, 0};
      poll(&entry, 1, -1);
      continue;
    }
    return n < 0 ? errno : EIO;
  }
  return 0;
}

std::string Events(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " event" : " events");
}

// The sentence said when the recording breaks off; under the lock.
std::string BreakOff(RecordingWriterState& shared, const std::string& reason) {
  shared.reason = reason;
  shared.broke_off = UtcNow();
  shared.broken.store(true);
  return "the recording " + shared.path + " breaks off after " + Events(shared.events) + ": " +
         reason + "; later events are counted, not recorded";
}

std::string Summary(const RecordingWriterState& shared) {
  return "the recording " + shared.path + " is incomplete: " + Events(shared.lost) +
         " after its first " + std::to_string(shared.events) + (shared.lost == 1 ? " is" : " are") +
         " not in it (" + shared.reason + ")";
}

// What of `chunk` (whole lines) the file took whole when it took `taken` bytes: the bytes and
// the lines up to the last line feed among them.
std::pair<std::size_t, std::uint64_t> WholeLines(const std::string& chunk, std::size_t taken) {
  const std::size_t last = taken == 0 ? std::string::npos : chunk.rfind('\n', taken - 1);
  if (last == std::string::npos) return {0, 0};
  return {last + 1,
          static_cast<std::uint64_t>(std::count(chunk.begin(), chunk.begin() + last + 1, '\n'))};
}

std::string BrokeOffLine(const RecordingWriterState& shared) {
  JsonObject note(JsonObject::KeyOrder::kAsSet);
  note.Set("recording", "vqt-cli-sim")
      .Set("format", kRecordingFormat)
      .Set("broke_off", shared.broke_off)
      .Set("reason", shared.reason)
      .Set("events", static_cast<std::int64_t>(shared.events))
      .Set("lost", static_cast<std::int64_t>(shared.lost));
  return note.DumpReplacingInvalid() + "\n";
}

// The writer's thread: writes what is queued, as it comes, until the end.
void WriteQueued(const std::shared_ptr<RecordingWriterState>& shared_pointer) {
  RecordingWriterState& shared = *shared_pointer;
  std::unique_lock<std::mutex> lock(shared.mutex);
  while (true) {
    shared.to_writer.wait(lock, [&] { return !shared.queued.empty() || shared.closing; });
    if (shared.queued.empty()) break;
    if (shared.header_written) {
      shared.to_writer.wait_for(lock, kGatherFor, [&] {
        return shared.closing || shared.queued.size() >= kGatherBytes;
      });
    }
    std::string chunk;
    chunk.swap(shared.queued);
    shared.writing_bytes = chunk.size();
    shared.writing_events = shared.queued_events;
    shared.queued_events = 0;
    lock.unlock();
    std::size_t taken = 0;
    const int error = WriteAll(shared.fd, chunk, &taken);
    lock.lock();
    if (error != 0 && shared.header_written) {
      // The line the file took in part is cut off again, so that the last line is whole (a
      // file that cannot be cut, a pipe, keeps what it took).
      const std::size_t whole = WholeLines(chunk, taken).first;
      if (whole < taken &&
          ftruncate(shared.fd, shared.whole_bytes + static_cast<off_t>(whole)) == 0) {
        lseek(shared.fd, shared.whole_bytes + static_cast<off_t>(whole), SEEK_SET);
      }
    }
    // Given up by Close(), which has counted what was still to be written.
    if (shared.abandoned) break;
    const std::uint64_t events = shared.writing_events;
    shared.writing_bytes = 0;
    shared.writing_events = 0;
    if (!shared.header_written) {
      shared.header_written = true;
      shared.header_error = error;
      shared.to_owner.notify_all();
      if (error != 0) break;
    } else if (error != 0) {
      const auto [whole, lines] = WholeLines(chunk, taken);
      shared.whole_bytes += static_cast<off_t>(whole);
      const std::uint64_t unwritten = events - lines + shared.queued_events;
      shared.events -= unwritten;
      shared.lost += unwritten;
      shared.queued.clear();
      shared.queued_events = 0;
      const std::string sentence =
          BreakOff(shared, std::string("writing it failed: ") + std::strerror(error));
      lock.unlock();
      if (shared.say) shared.say(sentence);
      lock.lock();
      continue;
    }
    shared.whole_bytes += static_cast<off_t>(chunk.size());
  }
  if (!shared.abandoned && shared.broken.load() && shared.header_error == 0) {
    const std::string line = BrokeOffLine(shared);
    lock.unlock();
    std::size_t taken = 0;
    // The file that broke the recording off may take no more: then it ends with its last
    // whole event line.
    if (WriteAll(shared.fd, line, &taken) != 0 && taken > 0) {
      [[maybe_unused]] const int cut = ftruncate(shared.fd, shared.whole_bytes);
    }
    lock.lock();
  }
  shared.done = true;
  shared.to_owner.notify_all();
}

}  // namespace

RecordingWriter::RecordingWriter(int fd, const std::string& path, const std::string& target,
                                 Say say)
    : shared_(std::make_shared<RecordingWriterState>(fd, path, std::move(say))) {
  JsonObject header(JsonObject::KeyOrder::kAsSet);
  header.Set("recording", "vqt-cli-sim")
      .Set("format", kRecordingFormat)
      .Set("target", target)
      .Set("started", UtcNow());
  shared_->queued = header.DumpReplacingInvalid() + "\n";
  // Every write from the thread, SIGPIPE and SIGXFSZ blocked there: a pipe whose reader has
  // gone, or the file size limit, fails a write instead of ending the process.
  thread_ = SignalFreeThread([shared = shared_] { WriteQueued(shared); });
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->to_owner.wait(lock, [&] { return shared_->header_written; });
  if (shared_->header_error != 0) {
    const int error = shared_->header_error;
    lock.unlock();
    thread_.join();
    throw std::runtime_error("cannot write the recording file " + path + ": " +
                             std::strerror(error));
  }
}

RecordingWriter::~RecordingWriter() { Close(); }

void RecordingWriter::Write(const RecordedEvent& event) {
  RecordingWriterState& shared = *shared_;
  if (closed_) return;
  if (shared.broken.load()) {
    std::lock_guard<std::mutex> lock(shared.mutex);
    ++shared.lost;
    return;
  }
  std::string line = FormatEvent(event);
  line += '\n';
  std::string sentence;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.broken.load()) {
      ++shared.lost;
      return;
    }
    if (shared.queued.size() + shared.writing_bytes + line.size() <= kMaxUnwrittenRecordingBytes) {
      const bool first = shared.queued.empty();
      shared.queued += line;
      ++shared.queued_events;
      ++shared.events;
      if (first || shared.queued.size() >= kGatherBytes) shared.to_writer.notify_one();
      return;
    }
    ++shared.lost;
    sentence = BreakOff(shared, "the file did not keep up: over " +
                                    std::to_string(kMaxUnwrittenRecordingBytes) +
                                    " bytes waited to be written");
  }
  if (shared.say) shared.say(sentence);
}

bool RecordingWriter::Close(std::chrono::milliseconds at_most) {
  if (closed_) return complete_;
  closed_ = true;
  RecordingWriterState& shared = *shared_;
  std::unique_lock<std::mutex> lock(shared.mutex);
  shared.closing = true;
  shared.to_writer.notify_one();
  if (shared.to_owner.wait_for(lock, at_most, [&] { return shared.done; })) {
    complete_ = !shared.broken.load();
    const std::string summary = complete_ ? "" : Summary(shared);
    lock.unlock();
    thread_.join();
    if (!complete_ && shared.say) shared.say(summary);
    return complete_;
  }
  // The file has not taken what waits: it is given up, and the thread left to its write.
  shared.abandoned = true;
  const std::uint64_t unwritten = shared.queued_events + shared.writing_events;
  shared.queued.clear();
  shared.queued_events = 0;
  if (!shared.broken.load()) {
    BreakOff(shared, "the file did not take its last events within " +
                         std::to_string(at_most.count()) + " ms");
  }
  shared.events -= unwritten;
  shared.lost += unwritten;
  complete_ = false;
  const std::string summary = Summary(shared);
  lock.unlock();
  thread_.detach();
  if (shared.say) shared.say(summary);
  return false;
}

}  // namespace vqtsim
