// The recording file: every byte value comes back exactly, text stays readable, each line is
// valid JSON, and the file is private to its owner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/recording.h"
#include "tests/sim/recorded_session.h"

namespace {

using vqtsim::RecordedEvent;
using vqtsim::Side;

RecordedEvent Data(Side from, std::string bytes) {
  RecordedEvent event;
  event.connection = 3;
  event.micros = 1234567;
  event.kind = RecordedEvent::Kind::kData;
  event.from = from;
  event.bytes = std::move(bytes);
  return event;
}

std::string EveryByte() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

// Each byte value alone, all 256 in one read, and UTF-8 cut inside a character (as a read
// may cut it).
TEST(RecordingFormat, EveryByteComesBackExactly) {
  std::vector<std::string> cases;
  for (int value = 0; value < 256; ++value) cases.emplace_back(1, static_cast<char>(value));
  cases.push_back(EveryByte());
  cases.push_back("Gr\xc3\xbc\xc3");  // "Grü" and half of the next character
  cases.push_back(std::string("a\0b\r\n", 5));
  for (const std::string& bytes : cases) {
    const std::string line = vqtsim::FormatEvent(Data(Side::kService, bytes));
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    const RecordedEvent back = vqtsim::ParseEvent(line);
    EXPECT_EQ(back.bytes, bytes) << line;
    EXPECT_EQ(back.kind, RecordedEvent::Kind::kData);
    EXPECT_EQ(back.from, Side::kService);
    EXPECT_EQ(back.connection, 3);
    EXPECT_EQ(back.micros, 1234567);
  }
}

TEST(RecordingFormat, TextIsKeptAsTextOtherBytesAsHex) {
  const nlohmann::json text =
      nlohmann::json::parse(vqtsim::FormatEvent(Data(Side::kClient, "Grüße, relay1\n")));
  EXPECT_EQ(text["data"], "Grüße, relay1\n");
  EXPECT_FALSE(text.contains("hex"));
  EXPECT_EQ(text["from"], "client");
  EXPECT_EQ(text["event"], "data");
  EXPECT_EQ(text["us"], 1234567);

  const nlohmann::json binary =
      nlohmann::json::parse(vqtsim::FormatEvent(Data(Side::kService, std::string("\xff\x00z", 3))));
  EXPECT_EQ(binary["hex"], "ff007a");
  EXPECT_FALSE(binary.contains("data"));
}

TEST(RecordingFormat, RejectsLinesThatAreNoEvent) {
  for (const char* line : {
           R"({"connection": 1, "us": 5, "event": "data", "from": "client"})",
           R"({"connection": 1, "us": 5, "event": "data", "from": "client", "hex": "abc"})",
           R"({"connection": 1, "us": 5, "event": "data", "from": "client", "hex": "zz"})",
           R"({"connection": 1, "us": 5, "event": "data", "from": "nobody", "data": ""})",
           R"({"connection": 1, "us": 5, "event": "wave"})",
           R"({"us": 5, "event": "connect"})",
       }) {
    EXPECT_ANY_THROW(vqtsim::ParseEvent(line)) << line;
  }
}

TEST(RecordingFile, WrittenPrivatelyAndLoadedByConnection) {
  vqttest::ScratchDir folder;
  const std::string path = folder.File("recording.jsonl");
  std::vector<RecordedEvent> written;
  {
    vqtsim::RecordingWriter writer(path, "/devices/cli_no_auth/cli.socket");
    RecordedEvent connect;
    connect.connection = 1;
    written.push_back(connect);
    connect.connection = 2;
    written.push_back(connect);
    written.push_back(Data(Side::kService, EveryByte()));
    written.back().connection = 2;
    written.push_back(Data(Side::kClient, "status.sio1.input_2\n"));
    written.back().connection = 1;
    RecordedEvent close;
    close.connection = 1;
    close.micros = 99;
    close.kind = RecordedEvent::Kind::kClose;
    close.from = Side::kService;
    close.reason = "cannot connect to /x: No such file or directory";
    written.push_back(close);
    for (const RecordedEvent& event : written) writer.Write(event);
  }
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto header = vqttest::ReadJsonLines(path).front();
  EXPECT_EQ(header["recording"], "vqt-cli-sim");
  EXPECT_EQ(header["format"], 1);
  EXPECT_EQ(header["target"], "/devices/cli_no_auth/cli.socket");

  const auto connections = vqtsim::LoadRecording(path);
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(connections[0].number, 1);
  ASSERT_EQ(connections[0].events.size(), 3u);
  EXPECT_EQ(connections[0].events[1].bytes, "status.sio1.input_2\n");
  EXPECT_EQ(connections[0].events[2].reason, written[4].reason);
  EXPECT_EQ(connections[0].events[2].micros, 99);
  ASSERT_EQ(connections[1].events.size(), 2u);
  EXPECT_EQ(connections[1].events[1].bytes, EveryByte());
}

TEST(RecordingFile, NamesTheLineThatCannotBeRead) {
  vqttest::ScratchDir folder;
  const std::string path = folder.File("recording.jsonl");
  std::ofstream(path)
      << R"({"recording": "vqt-cli-sim", "format": 1})"
      << "\n"
      << R"({"connection": 1, "us": 0, "event": "connect"})"
      << "\n"
      << R"({"connection": 2, "us": 0, "event": "data", "from": "client", "data": ""})"
      << "\n";
  try {
    vqtsim::LoadRecording(path);
    ADD_FAILURE() << "a data event before its connect was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(path + " line 3: "), std::string::npos)
        << error.what();
  }
}

}  // namespace
