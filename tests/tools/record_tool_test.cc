// vqtcli --record FILE: the command runs through the tool's own recording proxy, against
// vqt-cli-sim in a process of its own; the recording replays to the same answer, and the
// tool's sentences still name the service it reached through the proxy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/recorder/recording_reader.h"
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

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder of the recording proxy's socket in the tool's process `pid`: the listening UNIX
// socket among its descriptors, found by its inode in /proc/net/unix; "" while there is none.
std::string ProxyFolderOf(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string number, references, protocol, flags, type, state, inode, path;
    fields >> number >> references >> protocol >> flags >> type >> state >> inode >> path;
    if (inodes.count(inode) > 0 && path.find("/vqtcli-record-") != std::string::npos) {
      return path.substr(0, path.rfind('/'));
    }
  }
  return "";
}

TEST_F(RecordOption, AnExistingRecordingIsReplacedOnlyOnRequest) {
  const auto sim = StartListening(VQT_CLI_SIM_PATH, {"--socket", folder_.File("cli.socket")});
  const std::string recording = folder_.File("input.jsonl");
  std::ofstream(recording) << "an earlier recording\n";
  const auto refused = Tool({"--record", recording, "input", "1.2"}, folder_.File("cli.socket"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("the recording file " + recording +
                             " exists already; --replace-recording replaces it"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(Contents(recording), "an earlier recording\n");
  const auto replaced = Tool({"--record", recording, "--replace-recording", "input", "1.2"},
                             folder_.File("cli.socket"));
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(vqtsim::LoadRecording(recording).size(), 2u);
  const auto alone = Tool({"--replace-recording", "input", "1.2"}, folder_.File("cli.socket"));
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.err, "vqtcli: --replace-recording goes with --record\n");
}

// A file that fills (the file size limit cuts a write short and then fails it, as a full disk
// does): the command runs to its result, the loss is said, the recording ends with a whole
// line, and the exit status tells the recording incomplete.
TEST_F(RecordOption, AFileThatFillsStillRunsTheCommandAndSaysSo) {
  const auto sim = StartListening(VQT_CLI_SIM_PATH, {"--socket", folder_.File("cli.socket")});
  const std::string recording = folder_.File("input.jsonl");
  vqttest::ChildOptions options;
  options.env = {"VQT_CLI_SOCKET=" + folder_.File("cli.socket")};
  options.max_file_bytes = 600;  // the format line and a few events
  vqttest::ChildProcess tool(VQTCLI_TOOL_PATH, {"--record", recording, "input", "1.2"}, options);
  const vqttest::ProgramResult run = tool.Finish();
  EXPECT_EQ(run.status, 10) << run.err;
  EXPECT_EQ(run.out, "high\n");
  EXPECT_EQ(run.err.rfind("vqtcli: the recording " + recording + " breaks off after ", 0), 0u)
      << run.err;
  EXPECT_NE(run.err.find(" events: writing it failed: File too large; later events are counted, "
                         "not recorded\nvqtcli: the recording " +
                         recording + " is incomplete: "),
            std::string::npos)
      << run.err;
  const std::string text = Contents(recording);
  ASSERT_FALSE(text.empty());
  EXPECT_LE(text.size(), 600u);
  EXPECT_EQ(text.back(), '\n');
  // How many events made it in before the break depends on how the writer gathered them into
  // writes (a loaded machine gathers more into one), so only that what is there reads back.
  EXPECT_NO_THROW(vqtsim::LoadRecording(recording));
}

// SIGINT or SIGTERM while the command runs (here: reading a body from standard input) ends
// the tool as before, and its proxy's folder goes with it; watch, which ends on them, too.
TEST_F(RecordOption, AStopSignalLeavesNoSocketFolderBehind) {
  const auto sim = StartListening(VQT_CLI_SIM_PATH, {"--socket", folder_.File("cli.socket")});
  const struct {
    std::vector<std::string> command;
    int signal;
    int status;
  } cases[] = {
      {{"email", "--to", "ops@example.com"}, SIGTERM, 128 + SIGTERM},
      {{"email", "--to", "ops@example.com"}, SIGINT, 128 + SIGINT},
      {{"watch", "1.2"}, SIGTERM, 0},
      {{"watch", "1.2"}, SIGINT, 0},
  };
  int number = 0;
  for (const auto& c : cases) {
    const std::string recording = folder_.File("stopped" + std::to_string(++number) + ".jsonl");
    std::vector<std::string> arguments = {"--record", recording};
    arguments.insert(arguments.end(), c.command.begin(), c.command.end());
    vqttest::ChildOptions options;
    options.env = {"VQT_CLI_SOCKET=" + folder_.File("cli.socket")};
    vqttest::ChildProcess tool(VQTCLI_TOOL_PATH, arguments, options);
    std::string folder;
    ASSERT_TRUE(vqttest::WaitFor([&] { return !(folder = ProxyFolderOf(tool.pid())).empty(); }))
        << c.command[0];
    // The proxy listens first and then starts the recording, whose first line is written before
    // the command runs: a stop in between would leave no recording to read back.
    ASSERT_TRUE(vqttest::WaitFor([&] {
      return Contents(recording).find('\n') != std::string::npos;
    })) << c.command[0];
    if (c.command[0] == "watch") {
      ASSERT_TRUE(tool.ReadUntil([](const std::string& out, const std::string&) {
        return out.find('\n') != std::string::npos;
      }));
    }
    EXPECT_EQ(tool.StopWith(c.signal), c.status) << c.command[0] << " " << c.signal;
    EXPECT_NE(access(folder.c_str(), F_OK), 0) << folder << " is left behind";
    EXPECT_NO_THROW(vqtsim::LoadRecording(recording)) << c.command[0] << " " << c.signal;
  }
}

}  // namespace
