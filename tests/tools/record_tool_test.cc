// vqtcli --record FILE: the command runs through the tool's own recording proxy, against
// vqt-cli-sim in a process of its own; the recording replays to the same answer, and the
// tool's sentences still name the service it reached through the proxy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "sim/recording.h"
#include "tests/sim/recorded_session.h"
#include "tests/support/child_process.h"

namespace {

using vqttest::RunProgram;
using vqttest::ScratchDir;
using vqttest::StartListening;

class RecordOption : public ::testing::Test {
 protected:
  vqttest::ProgramResult Tool(const std::vector<std::string>& args, const std::string& socket) {
    return RunProgram(VQTCLI_TOOL_PATH, args, "", {"VQT_CLI_SOCKET=" + socket});
  }
  ScratchDir folder_;
};

TEST_F(RecordOption, RecordsTheCommandAndTheRecordingReplays) {
  const std::string recording = folder_.File("input.jsonl");
  {
    const auto sim = StartListening(VQT_CLI_SIM_PATH, {"--socket", folder_.File("cli.socket")});
    const auto run = Tool({"--record", recording, "input", "1.2"}, folder_.File("cli.socket"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "high\n");
  }
  struct stat info {};
  ASSERT_EQ(stat(recording.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto connections = vqtsim::LoadRecording(recording);
  ASSERT_EQ(connections.size(), 2u) << "the reader's connection and its card lookup";
  std::string client, service;
  for (const auto& connection : connections) {
    // The tool waited for the last closes before it stopped its proxy.
    EXPECT_EQ(connection.events.back().kind, vqtsim::RecordedEvent::Kind::kClose);
    for (const auto& event : connection.events) {
      if (event.kind != vqtsim::RecordedEvent::Kind::kData) continue;
      (event.from == vqtsim::Side::kClient ? client : service) += event.bytes;
    }
  }
  EXPECT_NE(client.find("status.device_info.slot[1].board_type\n"), std::string::npos) << client;
  EXPECT_NE(client.find("status.sio1.input_2\n"), std::string::npos) << client;
  EXPECT_NE(service.find("high\ncli> "), std::string::npos) << service;

  const auto replay =
      StartListening(VQT_CLI_SIM_PATH, {"--socket", folder_.File("replay.socket"), "--replay",
                                        recording, "--transcript", folder_.File("replay.jsonl")});
  const auto again = Tool({"input", "1.2"}, folder_.File("replay.socket"));
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "high\n");
  replay->StopWith(SIGTERM);
  EXPECT_TRUE(vqttest::Mismatches(folder_.File("replay.jsonl")).empty());
}

TEST_F(RecordOption, SentencesNameTheServiceNotTheProxy) {
  const std::string missing = folder_.File("missing.socket");
  const std::string recording = folder_.File("missing.jsonl");
  const auto plain = Tool({"input", "1.2"}, missing);
  const auto recorded = Tool({"--record", recording, "input", "1.2"}, missing);
  EXPECT_EQ(recorded.status, 3);
  EXPECT_EQ(recorded.err, plain.err);
  EXPECT_NE(recorded.err.find("cannot reach the CLI service at " + missing), std::string::npos)
      << recorded.err;
  const auto connections = vqtsim::LoadRecording(recording);
  ASSERT_EQ(connections.size(), 1u);
  ASSERT_EQ(connections[0].events.size(), 2u);
  EXPECT_EQ(connections[0].events[1].reason,
            "cannot connect to " + missing + ": No such file or directory");
}

TEST_F(RecordOption, AnUnwritableRecordingStopsTheCommandBeforeItConnects) {
  const auto sim = StartListening(VQT_CLI_SIM_PATH, {"--socket", folder_.File("cli.socket"),
                                                     "--transcript", folder_.File("seen.jsonl")});
  const auto run = Tool({"--record", folder_.File("no-such-folder/r.jsonl"), "input", "1.2"},
                        folder_.File("cli.socket"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(
      run.err.find("cannot write the recording file " + (folder_.File("no-such-folder/r.jsonl"))),
      std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
  sim->StopWith(SIGTERM);
  EXPECT_TRUE(vqttest::ReadJsonLines(folder_.File("seen.jsonl")).empty());
}

}  // namespace
