// The vqt-cli-sim program as a script meets it: ready line, signals, socket file handling,
// transcript and replies files.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/sim/raw_client.h"
#include "tests/sim/sim_process.h"

namespace {

using vqtsim_test::RawClient;
using vqtsim_test::ReadFrom;

// The program under test, with its descriptor limit lowered to `max_files` when that is > 0.
class SimProcess : public vqtsim_test::SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& arguments, rlim_t max_files = 0)
      : vqtsim_test::SimProcess(VQT_CLI_SIM_PATH, arguments, {max_files, 0}) {}
};

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vqtsim-program-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    socket_ = folder_ + "/cli.socket";
  }
  void TearDown() override {
    for (const char* name : {"/cli.socket", "/transcript.jsonl", "/replies.jsonl"}) {
      unlink((folder_ + name).c_str());
    }
    rmdir(folder_.c_str());
  }

  std::string folder_;
  std::string socket_;
};

TEST_F(Program, SigtermStopsItAndRemovesTheSocket) {
  SimProcess sim({"--socket", socket_});
  ASSERT_EQ(sim.ReadyLine(), "listening on " + socket_ + "\n");
  {
    RawClient client(socket_);
    EXPECT_EQ(client.ReadUntil("\ncli> "), "Device CLI ready.\n\ncli> ");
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
  EXPECT_NE(second.Wait(), 0);
  std::string message = second.Stderr();
  EXPECT_NE(message.find("already accepting connections on " + socket_), std::string::npos)
      << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
  EXPECT_EQ(vqtsim_test::TryConnect(socket_), 0);  // the first one is untouched
  first.Signal(SIGINT);
  EXPECT_EQ(first.Wait(), 0);
}

TEST_F(Program, ReplacesAStaleSocketFile) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(fd);  // the file stays, with nothing listening on it
  ASSERT_EQ(vqtsim_test::TryConnect(socket_), ECONNREFUSED);

  SimProcess sim({"--socket", socket_, "--greeting", "", "--prompt", "> "});
  ASSERT_EQ(sim.ReadyLine(), "listening on " + socket_ + "\n");
  RawClient client(socket_);
  EXPECT_EQ(client.ReadUntil("> "), "> ");
}

TEST_F(Program, ModelOptionsRepliesFileAndTranscript) {
  const std::string replies = folder_ + "/replies.jsonl";
  const std::string transcript = folder_ + "/transcript.jsonl";
  std::ofstream(replies) << R"({"line": "status.device_info.slot[7].board_type", "reply": "K7X"})"
                         << "\n\n"
                         << R"({"line": "raw", "reply": "a\u0000b"})"
                         << "\n";
  SimProcess sim({"--socket", socket_, "--greeting", "Hi\\n", "--prompt", "\\n# ", "--replies",
                  replies, "--transcript", transcript, "--card", "1=K7SER", "--input", "1.2=high",
                  "--output", "relay1=close"});
  ASSERT_EQ(sim.ReadyLine(), "listening on " + socket_ + "\n");
  {
    RawClient client(socket_);
    EXPECT_EQ(client.ReadUntil("\n# "), "Hi\n\n# ");
    EXPECT_EQ(client.Exchange("status.sio1.input_2", "\n# "), "high");
    EXPECT_EQ(client.Exchange("status.device_info.slot[7].board_type", "\n# "), "K7X");
    EXPECT_EQ(client.Exchange("raw", "\n# "), std::string("a\0b", 3));
    EXPECT_EQ(client.Exchange("sim.output relay1", "\n# "), "close");
  }
  sim.Signal(SIGTERM);
  ASSERT_EQ(sim.Wait(), 0);

  std::ifstream in(transcript);
  std::vector<nlohmann::json> records;
  for (std::string text; std::getline(in, text);) records.push_back(nlohmann::json::parse(text));
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records.front()["event"], "connect");
  EXPECT_EQ(records[1]["event"], "line");
  EXPECT_EQ(records[1]["line"], "status.sio1.input_2");
  EXPECT_EQ(records[3]["line"], "raw");
  EXPECT_EQ(records.back()["event"], "disconnect");
  for (const auto& record : records) {
    EXPECT_EQ(record["connection"], 1);
    EXPECT_TRUE(record["time"].is_string());
  }
}

// Out of descriptors, the service stops accepting instead of spinning on the listener, and
// accepts again once a connection closes.
TEST_F(Program, WaitsForADescriptorWithoutSpinning) {
  SimProcess sim({"--socket", socket_}, 16);
  ASSERT_EQ(sim.ReadyLine(), "listening on " + socket_ + "\n");
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 24; ++i) clients.push_back(std::make_unique<RawClient>(socket_));
  // Connections are accepted in order: the first client without a greeting waits in the
  // backlog, and while it waits a spinning loop would burn the whole CPU.
  std::size_t served = 0;
  long before = 0;
  for (; served < clients.size(); ++served) {
    before = sim.CpuTicks();
    if (clients[served]->ReadUntil("\ncli> ", std::chrono::milliseconds(1000)).empty()) break;
  }
  ASSERT_GT(served, 0u);
  ASSERT_LT(served, clients.size()) << "the descriptor limit did not bite";
  EXPECT_LT(sim.CpuTicks() - before, sysconf(_SC_CLK_TCK) / 2);
  clients.front().reset();
  EXPECT_EQ(clients[served]->ReadUntil("\ncli> "), "Device CLI ready.\n\ncli> ");
}

TEST_F(Program, VersionAndLimitsInItsHelp) {
  SimProcess version({"--version"});
  EXPECT_EQ(ReadFrom(version.Out(), false),
            std::string("vqt-cli-sim ") + VQT_CLI_SIM_VERSION + "\n");
  EXPECT_EQ(version.Wait(), 0);
  SimProcess help({"--help"});
  const std::string text = ReadFrom(help.Out(), false);
  EXPECT_EQ(help.Wait(), 0);
  EXPECT_NE(text.find("a line holds at most 1048576 bytes"), std::string::npos) << text;
  EXPECT_NE(text.find("64 MiB"), std::string::npos) << text;
  EXPECT_NE(text.find("together hold at most 80 MiB"), std::string::npos) << text;
  EXPECT_NE(text.find("At most 1024 connections"), std::string::npos) << text;
  EXPECT_NE(text.find("under 128 MiB"), std::string::npos) << text;
  EXPECT_NE(text.find("A message text holds at\nmost 1048576 bytes"), std::string::npos) << text;
  EXPECT_NE(text.find("within 4 MiB of listing"), std::string::npos) << text;
}

// The transcript says why a connection was dropped.
TEST_F(Program, DropsAreInTheTranscript) {
  const std::string transcript = folder_ + "/transcript.jsonl";
  SimProcess sim({"--socket", socket_, "--transcript", transcript});
  ASSERT_EQ(sim.ReadyLine(), "listening on " + socket_ + "\n");
  {
    RawClient client(socket_);
    client.Send(std::string(1 << 20, 'x') + "y\n");
    EXPECT_TRUE(client.WaitForClose());
  }
  sim.Signal(SIGTERM);
  ASSERT_EQ(sim.Wait(), 0);
  std::ifstream in(transcript);
  std::vector<std::string> events;
  nlohmann::json drop;
  for (std::string text; std::getline(in, text);) {
    const nlohmann::json record = nlohmann::json::parse(text);
    events.push_back(record["event"]);
    if (record["event"] == "drop") drop = record;
  }
  EXPECT_EQ(events, (std::vector<std::string>{"connect", "drop", "disconnect"}));
  EXPECT_EQ(drop["reason"], "line too long");
  EXPECT_EQ(drop["connection"], 1);
}

TEST_F(Program, RejectsAMalformedModelOption) {
  SimProcess sim({"--socket", socket_, "--input", "1.2=up"});
  EXPECT_NE(sim.Wait(), 0);
  EXPECT_NE(sim.Stderr().find("--input takes SLOT.INPUT=high|low"), std::string::npos);
  EXPECT_NE(access(socket_.c_str(), F_OK), 0);
}

}  // namespace
