// The vqt-cli-sim program as a script meets it: ready line, signals, socket file handling,
// transcript and replies files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/sim/descriptor_pause_check.h"
#include "tests/sim/raw_client.h"
#include "tests/sim/transcript_lines.h"
#include "tests/support/bound_socket.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

using vqttest::RawClient;

// The program under test, with its descriptor limit lowered to `max_files` when that is > 0.
class SimProcess : public vqttest::ChildProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& arguments, rlim_t max_files = 0)
      : ChildProcess(VQT_CLI_SIM_PATH, arguments, vqttest::ChildOptions::Service(max_files)) {}
};

// GoogleTest builds a new fixture object for every test, so each one gets its own folder and
// socket path and can't meet a socket left by another.
class Program : public ::testing::Test {
 protected:
  // Must stay declared above the paths built from it: members are initialised in declaration
  // order, and the initialiser of socket_ already calls folder_.File.
  vqttest::ScratchDir folder_;
  std::string socket_ = folder_.File("cli.socket");
};

TEST_F(Program, SigtermStopsItAndRemovesTheSocket) {
  SimProcess sim({"--socket", socket_});
  // Waiting for the ready line comes first in these tests, since a client that connected before
  // the program listens would fail.
  ASSERT_EQ(sim.ReadyLine(), "listening on " + socket_ + "\n");
  {
    RawClient client(socket_);
    EXPECT_EQ(client.ReadUntil("\ncli> "), "Device CLI ready.\n\ncli> ");
    // Sent while the client is still connected, so the stop has to end an open connection as well
    // as the listener.
    sim.Signal(SIGTERM);
    EXPECT_TRUE(client.WaitForClose());
  }
  EXPECT_EQ(sim.Wait(), 0);
  EXPECT_NE(access(socket_.c_str(), F_OK), 0);
}

TEST_F(Program, RefusesASocketWhereAServiceListens) {
  SimProcess first({"--socket", socket_});
  ASSERT_EQ(first.ReadyLine(), "listening on " + socket_ + "\n");
  SimProcess second({"--socket", socket_});
  const vqttest::ProgramResult refused = second.Finish();
  EXPECT_NE(refused.status, 0);
  const std::string& message = refused.err;
  EXPECT_NE(message.find("already accepting connections on " + socket_), std::string::npos)
      << message;
  // Exactly one line feed means that the refusal is a single line, with no usage text after it.
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
  // TryConnect gives 0 on success and an errno value otherwise, so this shows that the refused
  // process neither removed nor replaced the first one's socket file.
  EXPECT_EQ(vqttest::TryConnect(socket_), 0);  // the first one is untouched
  // SIGINT here, where the other tests send SIGTERM: both must end in exit status 0.
  first.Signal(SIGINT);
  EXPECT_EQ(first.Wait(), 0);
}

TEST_F(Program, ReplacesAStaleSocketFile) {
  const int fd = vqttest::BoundSocket(socket_);
  ASSERT_GE(fd, 0);
  close(fd);  // the file stays, with nothing listening on it
  // Checks the starting point of the test: ECONNREFUSED means the file exists without a listener,
  // while a missing file would give ENOENT.
  ASSERT_EQ(vqttest::TryConnect(socket_), ECONNREFUSED);

  SimProcess sim({"--socket", socket_, "--greeting", "", "--prompt", "> "});
  ASSERT_EQ(sim.ReadyLine(), "listening on " + socket_ + "\n");
  RawClient client(socket_);
  // With an empty greeting the prompt must be the very first bytes, so nothing may stand before it
  // in what was read.
  EXPECT_EQ(client.ReadUntil("> "), "> ");
}

TEST_F(Program, ModelOptionsRepliesFileAndTranscript) {
  const std::string replies = folder_.File("replies.jsonl");
  const std::string transcript = folder_.File("transcript.jsonl");
  std::ofstream(replies) << R"({"line": "status.device_info.slot[7].board_type", "reply": "K7X"})"
                         << "\n\n"
                         << R"({"line": "raw", "reply": "a\u0000b"})"
                         << "\n";
  // The doubled backslashes pass a backslash and an n as two characters; the program itself turns
  // them into a line feed.
  SimProcess sim({"--socket", socket_, "--greeting", "Hi\\n", "--prompt", "\\n# ", "--replies",
                  replies, "--transcript", transcript, "--card", "1=K7SER", "--input", "1.2=high",
                  "--output", "relay1=close"});
  ASSERT_EQ(sim.ReadyLine(), "listening on " + socket_ + "\n");
  {
    RawClient client(socket_);
    // The first line feed ends the greeting and the second begins the prompt.
    EXPECT_EQ(client.ReadUntil("\n# "), "Hi\n\n# ");
    EXPECT_EQ(client.Exchange("status.sio1.input_2", "\n# "), "high");
    // No --card option fills slot 7, so this answer can only come from the replies file.
    EXPECT_EQ(client.Exchange("status.device_info.slot[7].board_type", "\n# "), "K7X");
    // The length is given because a string built from the bare literal would end at the NUL, after
    // one byte.
    EXPECT_EQ(client.Exchange("raw", "\n# "), std::string("a\0b", 3));
    EXPECT_EQ(client.Exchange("sim.output relay1", "\n# "), "close");
  }
  // The client has gone out of scope by now, and the transcript is read only after the program has
  // exited, when nothing more can be added to it.
  sim.Signal(SIGTERM);
  ASSERT_EQ(sim.Wait(), 0);

  // T stands in place of the time, which differs from run to run. Lines answered from the replies
  // file are recorded like the others, and the replies themselves are not.
  EXPECT_EQ(vqttest::TranscriptLines(transcript),
            (std::vector<std::string>{
                R"({"connection":1,"event":"connect","time":T})",
                R"({"connection":1,"event":"line","line":"status.sio1.input_2","time":T})",
                R"({"connection":1,"event":"line","line":"status.device_info.slot[7].board_type",)"
                R"("time":T})",
                R"({"connection":1,"event":"line","line":"raw","time":T})",
                R"({"connection":1,"event":"line","line":"sim.output relay1","time":T})",
                R"({"connection":1,"event":"disconnect","time":T})",
            }));
}

// Out of descriptors, the service stops accepting instead of spinning on the listener, and
// accepts again once a connection closes.
TEST_F(Program, WaitsForADescriptorWithoutSpinning) {
  SimProcess sim({"--socket", socket_}, 16);
  ASSERT_EQ(sim.ReadyLine(), "listening on " + socket_ + "\n");
  vqttest::ExpectWaitsForADescriptorWithoutSpinning(sim, socket_, "Device CLI ready.\n\ncli> ");
}

TEST_F(Program, VersionAndLimitsInItsHelp) {
  const vqttest::ProgramResult version = SimProcess({"--version"}).Finish();
  EXPECT_EQ(version.out, std::string("vqt-cli-sim ") + VQT_CLI_SIM_VERSION + "\n");
  EXPECT_EQ(version.status, 0);
  const vqttest::ProgramResult help = SimProcess({"--help"}).Finish();
  const std::string& text = help.out;
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(text.find("a line holds at most 1048576 bytes"), std::string::npos) << text;
  EXPECT_NE(text.find("64 MiB"), std::string::npos) << text;
  EXPECT_NE(text.find("together hold at most 80 MiB"), std::string::npos) << text;
  EXPECT_NE(text.find("At most 1024 connections"), std::string::npos) << text;
  EXPECT_NE(text.find("under 128 MiB"), std::string::npos) << text;
  // The line feed is part of the expected text, so wrapping the help differently breaks this check
  // even if the limit stays the same.
  EXPECT_NE(text.find("A message text holds at\nmost 1048576 bytes"), std::string::npos) << text;
  EXPECT_NE(text.find("within 4 MiB of listing"), std::string::npos) << text;
}

// The transcript says why a connection was dropped.
TEST_F(Program, DropsAreInTheTranscript) {
  const std::string transcript = folder_.File("transcript.jsonl");
  SimProcess sim({"--socket", socket_, "--transcript", transcript});
  ASSERT_EQ(sim.ReadyLine(), "listening on " + socket_ + "\n");
  {
    RawClient client(socket_);
    // 1 << 20 is 1048576, the most a line may hold according to the help; the y makes it 1048577,
    // one byte too many.
    client.Send(std::string(1 << 20, 'x') + "y\n");
    EXPECT_TRUE(client.WaitForClose());
  }
  sim.Signal(SIGTERM);
  ASSERT_EQ(sim.Wait(), 0);
  // The refused line leaves no line event, and the drop is still followed by a disconnect.
  EXPECT_EQ(vqttest::TranscriptLines(transcript),
            (std::vector<std::string>{
                R"({"connection":1,"event":"connect","time":T})",
                R"({"connection":1,"event":"drop","reason":"line too long","time":T})",
                R"({"connection":1,"event":"disconnect","time":T})",
            }));
}

TEST_F(Program, RejectsAMalformedModelOption) {
  // The slot and input number are well formed, so only the level "up" can cause the refusal.
  const vqttest::ProgramResult refused =
      SimProcess({"--socket", socket_, "--input", "1.2=up"}).Finish();
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("--input takes SLOT.INPUT=high|low"), std::string::npos);
  EXPECT_NE(access(socket_.c_str(), F_OK), 0);
}

}  // namespace
