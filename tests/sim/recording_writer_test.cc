// The recording's writer against files that fail: a full device, a pipe whose reader has gone,
// a pipe that nobody reads. The caller never waits for the file, the loss is said at once and
// at the end, SIGPIPE does not end the process, and what the file holds is a whole prefix of
// the recording, with a last line that says where it broke off when the file could take it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sim/base/json_line.h"
#include "sim/recorder/recording_reader.h"
#include "sim/recorder/recording_writer.h"
#include "tests/support/open_fds.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/wait_for.h"

namespace {

using vqtsim::RecordedEvent;
using vqtsim::RecordingWriter;
using vqttest::ScratchDir;

// What the writer said, as the proxy would put it on standard error.
class Said {
 public:
  RecordingWriter::Say Sayer() {
    return [this](const std::string& sentence) {
      std::lock_guard<std::mutex> lock(mutex_);
      sentences_.push_back(sentence);
    };
  }
  std::vector<std::string> sentences() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sentences_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> sentences_;
};

// Event `number` of a recording of one connection: its connect first, then reads of `size`
// bytes.
RecordedEvent DataEvent(int number, std::size_t size) {
  RecordedEvent event;
  event.connection = 1;
  event.micros = number;
  event.kind = number == 0 ? RecordedEvent::Kind::kConnect : RecordedEvent::Kind::kData;
  event.from = vqtsim::Side::kService;
  event.bytes.assign(size, 'x');
  return event;
}

// Reads `fd` to its end.
std::string ReadToEnd(int fd) {
  std::string text;
  char chunk[65536];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

// The lines of `text`; each must end with a line feed.
std::vector<std::string> WholeLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_TRUE(text.empty() || text.back() == '\n') << "the last line is cut";
  return lines;
}

// The events of lines 2 and on are events 0, 1, 2, ... of DataEvent: none missing, none out of
// order. Their count.
std::size_t CountPrefix(const std::vector<std::string>& lines, std::size_t from = 1,
                        std::size_t to = std::string::npos) {
  std::size_t count = 0;
  for (std::size_t i = from; i < std::min(to, lines.size()); ++i) {
    EXPECT_EQ(vqtsim::ParseEvent(lines[i]).micros, static_cast<std::int64_t>(count)) << lines[i];
    ++count;
  }
  return count;
}

TEST(RecordingWriter, ADeviceThatTakesNothingStopsItBeforeItStarts) {
  const int descriptors = vqttest::OpenDescriptorCount();
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  try {
    RecordingWriter writer(fd, "/dev/full", "/run/cli.socket", nullptr);
    ADD_FAILURE() << "a recording began on /dev/full";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "cannot write the recording file /dev/full: No space left on device");
  }
  EXPECT_EQ(vqttest::OpenDescriptorCount(), descriptors);
}

// SIGPIPE would end this test's process: the writer's thread keeps it away.
TEST(RecordingWriter, APipeWhoseReaderHasGoneBreaksItOffWithoutASignal) {
  const int descriptors = vqttest::OpenDescriptorCount();
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  Said said;
  auto writer =
      std::make_unique<RecordingWriter>(ends[1], "the pipe", "/run/cli.socket", said.Sayer());
  std::string header(4096, '\0');
  header.resize(static_cast<std::size_t>(read(ends[0], header.data(), header.size())));
  EXPECT_EQ(vqtsim::ParsedJson(header.substr(0, header.size() - 1)).String("recording"),
            "vqt-cli-sim");
  close(ends[0]);
  writer->Write(DataEvent(0, 10));
  ASSERT_TRUE(vqttest::WaitFor([&] { return !said.sentences().empty(); }));
  EXPECT_EQ(said.sentences().front(),
            "the recording the pipe breaks off after 0 events: writing it failed: Broken pipe; "
            "later events are counted, not recorded");
  writer->Write(DataEvent(1, 10));
  writer->Write(DataEvent(2, 10));
  EXPECT_FALSE(writer->Close());
  ASSERT_EQ(said.sentences().size(), 2u);
  EXPECT_EQ(said.sentences().back(),
            "the recording the pipe is incomplete: 3 events after its first 0 are not in it "
            "(writing it failed: Broken pipe)");
  EXPECT_FALSE(writer->Close()) << "the same answer again";
  EXPECT_EQ(said.sentences().size(), 2u) << "said once";
  writer.reset();
  EXPECT_EQ(vqttest::OpenDescriptorCount(), descriptors);
}

// A file that takes nothing more: the caller goes on far past what the pipe holds (64 KiB) and
// past the writer's bound, and the end gives up waiting instead of hanging. Read at last, the
// pipe holds whole lines, the recording's first events without a gap.
TEST(RecordingWriter, APipeThatNobodyReadsNeverHoldsTheCallerUp) {
  const int descriptors = vqttest::OpenDescriptorCount();
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  Said said;
  {
    RecordingWriter writer(ends[1], "the pipe", "/run/cli.socket", said.Sayer());
    constexpr int kEvents = 2 * vqtsim::kMaxUnwrittenRecordingBytes / 65536;
    for (int i = 0; i < kEvents; ++i) writer.Write(DataEvent(i, 65536));
    ASSERT_FALSE(said.sentences().empty());
    EXPECT_NE(said.sentences().front().find(
                  ": the file did not keep up: over 8388608 bytes waited to be written; later "
                  "events are counted, not recorded"),
              std::string::npos)
        << said.sentences().front();
    EXPECT_FALSE(writer.Close(std::chrono::milliseconds(100)));
    ASSERT_EQ(said.sentences().size(), 2u);
    EXPECT_NE(said.sentences().back().find("the recording the pipe is incomplete: "),
              std::string::npos)
        << said.sentences().back();
  }
  // The writer's thread ends once its last write has gone in: the pipe then ends.
  const std::vector<std::string> lines = WholeLines(ReadToEnd(ends[0]));
  close(ends[0]);
  EXPECT_GT(CountPrefix(lines), 0u);
  EXPECT_TRUE(vqttest::WaitFor([&] { return vqttest::OpenDescriptorCount() == descriptors; }));
}

// A file that falls behind and then catches up: the recording broke off where the bound was
// passed, and the file ends with the line that says so, which a reader of recordings takes.
TEST(RecordingWriter, ARecordingThatBrokeOffEndsWithALineThatSaysSo) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  Said said;
  auto writer =
      std::make_unique<RecordingWriter>(ends[1], "the pipe", "/run/cli.socket", said.Sayer());
  int written = 0;
  while (said.sentences().empty()) writer->Write(DataEvent(written++, 65536));
  for (int i = 0; i < 5; ++i) writer->Write(DataEvent(written++, 65536));
  std::string text;
  std::thread reader([&] { text = ReadToEnd(ends[0]); });
  EXPECT_FALSE(writer->Close(vqttest::kGenerousBound));
  writer.reset();  // closes the pipe
  reader.join();
  close(ends[0]);

  ScratchDir folder;
  std::ofstream(folder.File("r.jsonl"), std::ios::binary) << text;
  const auto connections = vqtsim::LoadRecording(folder.File("r.jsonl"));
  const std::vector<std::string> lines = WholeLines(text);
  ASSERT_GE(lines.size(), 3u);
  const std::size_t kept = CountPrefix(lines, 1, lines.size() - 1);
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].events.size(), kept);
  const vqtsim::ParsedJson last(lines.back());
  EXPECT_EQ(last.String("recording"), "vqt-cli-sim");
  EXPECT_EQ(last.Int("format"), 1);
  EXPECT_EQ(last.String("reason"), "the file did not keep up: over 8388608 bytes waited to be written");
  EXPECT_EQ(last.Int64("events"), static_cast<std::int64_t>(kept));
  EXPECT_EQ(last.Int64("lost"), static_cast<std::int64_t>(written) - static_cast<std::int64_t>(kept));
  EXPECT_FALSE(last.String("broke_off").empty());
  ASSERT_EQ(said.sentences().size(), 2u);
  EXPECT_EQ(said.sentences().back(),
            "the recording the pipe is incomplete: " + std::to_string(written - kept) +
                " events after its first " + std::to_string(kept) +
                " are not in it (the file did not keep up: over 8388608 bytes waited to be "
                "written)");
}

}  // namespace
