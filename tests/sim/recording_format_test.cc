// The recording file: every byte value comes back exactly, text stays readable, each line is
// valid JSON, and the file is private to its owner.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "sim/base/json_line.h"
#include "sim/recorder/recording_file.h"
#include "sim/recorder/recording_reader.h"
#include "sim/recorder/recording_writer.h"
#include "sim/recorder/replay_script.h"
#include "tests/sim/recorded_session.h"
#include "tests/support/record_time.h"

namespace {

using vqtsim::RecordedEvent;
using vqtsim::Side;

// The connection 3 and the time 1234567 are spelled out in the expected lines of the tests below,
// so a change here has to be made there too. Tests that need other values overwrite them in the
// returned event.
RecordedEvent Data(Side from, std::string bytes) {
  RecordedEvent event;
  event.connection = 3;
  event.micros = 1234567;
  event.kind = RecordedEvent::Kind::kData;
  event.from = from;
  event.bytes = std::move(bytes);
  return event;
}

// Byte i of the result has the value i. It holds a NUL and bytes that are no UTF-8, so as one
// event it is written in the hex form.
std::string EveryByte() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

// Each byte value alone, all 256 in one read, and UTF-8 cut inside a character (as a read
// may cut it).
TEST(RecordingFormat, EveryByteComesBackExactly) {
  std::vector<std::string> cases;
  // The arguments go to the string constructor that takes a count and a character, which makes a
  // string of one byte, for the value 0 too.
  for (int value = 0; value < 256; ++value) cases.emplace_back(1, static_cast<char>(value));
  cases.push_back(EveryByte());
  // The final c3 only starts a character. That makes the whole read no valid UTF-8, though the
  // text before it is.
  cases.push_back("Gr\xc3\xbc\xc3");  // "Grü" and half of the next character
  // The length is given because a string made from the literal alone would end at the NUL and hold
  // just "a".
  cases.push_back(std::string("a\0b\r\n", 5));
  for (const std::string& bytes : cases) {
    const std::string line = vqtsim::FormatEvent(Data(Side::kService, bytes));
    // A raw line feed inside would split the event into two lines of the file. The formatted line
    // carries none at its end either, so whoever writes it has to add one.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NO_THROW(vqtsim::ParsedJson{line}) << line;
    const RecordedEvent back = vqtsim::ParseEvent(line);
    EXPECT_EQ(back.bytes, bytes) << line;
    EXPECT_EQ(back.kind, RecordedEvent::Kind::kData);
    EXPECT_EQ(back.from, Side::kService);
    EXPECT_EQ(back.connection, 3);
    EXPECT_EQ(back.micros, 1234567);
  }
}

TEST(RecordingFormat, TextIsKeptAsTextOtherBytesAsHex) {
  EXPECT_EQ(vqtsim::FormatEvent(Data(Side::kClient, "Grüße, relay1\n")),
            R"({"connection":3,"us":1234567,"event":"data","from":"client",)"
            R"("data":"Grüße, relay1\n"})");
  // The form is chosen for the event as a whole: z is plain text, yet it is written as 7a because
  // the ff beside it is no UTF-8.
  EXPECT_EQ(vqtsim::FormatEvent(Data(Side::kService, std::string("\xff\x00z", 3))),
            R"({"connection":3,"us":1234567,"event":"data","from":"service","hex":"ff007a"})");
}

TEST(RecordingFormat, RejectsLinesThatAreNoEvent) {
  // One fault each, in order: neither data nor hex, an odd number of hex digits, letters that are
  // no hex digits, an unknown side, an unknown event, and no connection.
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

// Fills every field whatever the kind, so that a test can show which of them FormatEvent leaves
// out for that kind.
RecordedEvent Event(RecordedEvent::Kind kind, Side from, std::string bytes, std::string reason) {
  RecordedEvent event = Data(from, std::move(bytes));
  event.kind = kind;
  event.reason = std::move(reason);
  return event;
}

// Keys in the order written, escapes as JSON has them, and a reason that is not UTF-8 shown
// with U+FFFD.
TEST(RecordingFormat, EachEventIsOneLineInItsKeyOrder) {
  using Kind = RecordedEvent::Kind;
  RecordedEvent late = Event(Kind::kConnect, Side::kClient, "", "");
  // The largest 32-bit signed integer; the time below is 2 to the power of 40, so a time squeezed
  // through 32 bits would come out as 0.
  late.connection = 2147483647;
  late.micros = 1099511627776;  // past 32 bits
  // The fields filled with "ignored" must not reach the line: a connect writes no side, bytes or
  // reason, a data event no reason, and a shutdown its side alone. A close writes its reason only
  // when there is one.
  const struct {
    RecordedEvent event;
    std::string line;
  } cases[] = {
      {Event(Kind::kConnect, Side::kService, "ignored", "ignored"),
       R"({"connection":3,"us":1234567,"event":"connect"})"},
      {late, R"({"connection":2147483647,"us":1099511627776,"event":"connect"})"},
      {Event(Kind::kData, Side::kClient, "a\"\\/\x01\x7f\t\xc3\xbc\n", "ignored"),
       R"({"connection":3,"us":1234567,"event":"data","from":"client","data":"a\"\\/\u0001)"
       "\x7f"
       R"(\t)"
       "\xc3\xbc"
       R"(\n"})"},
      {Event(Kind::kData, Side::kService, "", ""),
       R"({"connection":3,"us":1234567,"event":"data","from":"service","data":""})"},
      {Event(Kind::kData, Side::kService, "\xc3", ""),
       R"({"connection":3,"us":1234567,"event":"data","from":"service","hex":"c3"})"},
      {Event(Kind::kShutdown, Side::kService, "ignored", "ignored"),
       R"({"connection":3,"us":1234567,"event":"shutdown","from":"service"})"},
      {Event(Kind::kClose, Side::kClient, "", ""),
       R"({"connection":3,"us":1234567,"event":"close","from":"client"})"},
      {Event(Kind::kClose, Side::kService, "", "read: Connection reset \"\xff\""),
       R"({"connection":3,"us":1234567,"event":"close","from":"service",)"
       R"("reason":"read: Connection reset \")"
       "\xef\xbf\xbd"
       R"(\""})"},
  };
  for (const auto& c : cases) EXPECT_EQ(vqtsim::FormatEvent(c.event), c.line);
}

TEST(RecordingFile, HeaderNamesTheFormatTargetAndStart) {
  vqttest::ScratchDir folder;
  const std::string path = folder.File("recording.jsonl");
  {
    // The block ends the writer before the file is read. The null last argument leaves the writer
    // without a function to say its faults to.
    vqtsim::RecordingWriter writer(vqtsim::CreateRecordingFile(path, false), path,
                                   "/run/cli \"\xff\".socket", nullptr);
  }
  std::ifstream in(path, std::ios::binary);
  std::string header;
  ASSERT_TRUE(std::getline(in, header));
  // The start time differs from run to run, so it is compared as the placeholder T.
  EXPECT_EQ(vqttest::WithoutRecordTime(header, "started"),
            R"({"recording":"vqt-cli-sim","format":1,"target":"/run/cli \")"
            "\xef\xbf\xbd"
            R"(\".socket","started":T})");
  std::string more;
  // A recording without events holds its header line and nothing after it, not even an empty line.
  EXPECT_FALSE(std::getline(in, more)) << more;
}

// The sentence naming a recording's line that is no event, in the parser's words where the
// parser found the fault.
TEST(RecordingFile, NamesTheFaultOfALineInTheParsersWords) {
  // The texts that begin with [json.exception are the JSON library's own, so a library that words
  // its errors otherwise fails this test without a change in the reader. The first line is 17
  // characters long, which is why its fault is found at column 18, just past the end.
  const struct {
    std::string line;
    std::string says;
  } cases[] = {
      {"{\"connection\": 1,",
       "[json.exception.parse_error.101] parse error at line 1, column "
       "18: syntax error while parsing object key - unexpected end of "
       "input; expected string literal"},
      {"[1, 2]", "not a JSON object"},
      {R"({"us": 5, "event": "connect"})",
       "[json.exception.out_of_range.403] key 'connection' not found"},
      {R"({"connection": "1", "us": 5, "event": "connect"})",
       "[json.exception.type_error.302] type must be number, but is string"},
      {R"({"connection": 1, "us": null, "event": "connect"})",
       "[json.exception.type_error.302] type must be number, but is null"},
      {R"({"connection": 1, "us": 5, "event": 7})",
       "[json.exception.type_error.302] type must be string, but is number"},
      {R"({"connection": 1, "us": 5, "event": "wave"})", "unknown event \"wave\""},
      {R"({"connection": 1, "us": 5, "event": "data", "data": ""})",
       "[json.exception.out_of_range.403] key 'from' not found"},
      {R"({"connection": 1, "us": 5, "event": "close", "from": "nobody"})",
       "\"from\" must be \"client\" or \"service\", not \"nobody\""},
      {R"({"connection": 1, "us": 5, "event": "data", "from": "client", "data": "", "hex": ""})",
       "a data event holds either \"data\" or \"hex\""},
      {R"({"connection": 1, "us": 5, "event": "data", "from": "client", "data": ["x"]})",
       "[json.exception.type_error.302] type must be string, but is array"},
      {R"({"connection": 1, "us": 5, "event": "data", "from": "client", "hex": "a"})",
       "\"hex\" holds an odd number of digits"},
      {R"({"connection": 1, "us": 5, "event": "data", "from": "client", "hex": "0g"})",
       "\"hex\" holds a character that is no digit"},
      {R"({"connection": 1, "us": 5, "event": "close", "from": "client", "reason": false})",
       "[json.exception.type_error.302] type must be string, but is boolean"},
      {R"({"connection": 9, "us": 5, "event": "shutdown", "from": "client"})",
       "an event of connection 9 before its connect"},
      {R"({"recording": "vqt-cli-sim", "format": 2})", "a recording of format 2, not 1"},
      {R"({"recording": "vqt-cli-sim"})", "a recording of format null, not 1"},
      {R"({"recording": "vqt-cli-sim", "format": "1"})",
       "[json.exception.type_error.302] type must be number, but is string"},
  };
  vqttest::ScratchDir folder;
  const std::string path = folder.File("recording.jsonl");
  for (const auto& c : cases) {
    std::ofstream(path, std::ios::binary) << R"({"recording": "vqt-cli-sim", "format": 1})"
                                          << "\n\n"
                                          << R"({"connection": 1, "us": 0, "event": "connect"})"
                                          << "\n"
                                          << c.line << "\n";
    try {
      vqtsim::LoadRecording(path);
      ADD_FAILURE() << "taken: " << c.line;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), path + " line 4: " + c.says) << c.line;
    }
  }
}

// Numbers are read as the parser converts them: a fraction cut off, a boolean as 0 or 1.
TEST(RecordingFile, NumbersAreConvertedAsTheParserDoes) {
  vqttest::ScratchDir folder;
  const std::string path = folder.File("recording.jsonl");
  // The format 1.7 is read as 1 and so accepted, and the unknown key "extra" is passed over. The
  // connections true and 1.5 both become 1, so the data event finds its connect; the time 2.9
  // becomes 2.
  std::ofstream(path, std::ios::binary)
      << R"({"recording": "vqt-cli-sim", "format": 1.7, "extra": [1]})"
      << "\n"
      << R"({"connection": true, "us": 2.9, "event": "connect"})"
      << "\n"
      << R"({"connection": 1.5, "us": -4, "event": "data", "from": "client", "data": "x"})"
      << "\n";
  const auto connections = vqtsim::LoadRecording(path);
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].number, 1);
  ASSERT_EQ(connections[0].events.size(), 2u);
  EXPECT_EQ(connections[0].events[0].micros, 2);
  // A time before that of the connect is taken as it is: loading does not ask for times that rise.
  EXPECT_EQ(connections[0].events[1].micros, -4);
  EXPECT_EQ(connections[0].events[1].bytes, "x");
}

TEST(RecordingFile, WrittenPrivatelyAndLoadedByConnection) {
  vqttest::ScratchDir folder;
  const std::string path = folder.File("recording.jsonl");
  // Declared outside the block, since the events are compared with what is loaded after the writer
  // is gone.
  std::vector<RecordedEvent> written;
  {
    vqtsim::RecordingWriter writer(vqtsim::CreateRecordingFile(path, false), path,
                                   "/devices/cli_no_auth/cli.socket", nullptr);
    // The kind is left at its default, and the load below depends on that being a connect: an
    // event of any other kind before its connection's connect is refused.
    RecordedEvent connect;
    connect.connection = 1;
    written.push_back(connect);
    connect.connection = 2;
    written.push_back(connect);
    // The events of connections 2 and 1 are interleaved on purpose. Loading has to sort them by
    // connection while it keeps the order within each.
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
  const auto records = vqttest::ReadJsonLines(path);
  // Five events and the header make six lines. This is an ASSERT because the first record is used
  // right after it.
  ASSERT_EQ(records.size(), 1 + written.size()) << "the format's line and one line an event";
  EXPECT_EQ(vqttest::WithoutRecordTime(records.front().text, "started"),
            R"({"recording":"vqt-cli-sim","format":1,"target":"/devices/cli_no_auth/cli.socket",)"
            R"("started":T})");

  const auto connections = vqtsim::LoadRecording(path);
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(connections[0].number, 1);
  ASSERT_EQ(connections[0].events.size(), 3u);
  EXPECT_EQ(connections[0].events[1].bytes, "status.sio1.input_2\n");
  // The close is the fifth event written but the third of connection 1, after its connect and its
  // data, hence the index 4 on one side and 2 on the other.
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

// --- Reading a recording file: only regular files, within bounds, every fault said ----------

namespace recording_reading {

const std::string kHeader = R"({"recording": "vqt-cli-sim", "format": 1})";
const std::string kConnect = R"({"connection": 1, "us": 0, "event": "connect"})";

// Gives the word "taken" when the load succeeds, so that a caller's comparison with the expected
// sentence fails and shows it. An exception that is no std::runtime_error passes through and fails
// the test.
std::string LoadFault(const std::string& path) {
  try {
    vqtsim::LoadRecording(path);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "taken";
}

// Nothing but a regular file is read: a FIFO without a writer is refused at once, not waited
// on, and a directory or an endless device is not taken for an empty recording.
TEST(RecordingFile, OnlyARegularFileIsRead) {
  vqttest::ScratchDir folder;
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A successful open is not enough to go by: a directory can be opened for reading, and /dev/zero
  // never comes to an end. The last case gives the system's own words for a path that is not
  // there.
  const struct {
    std::string path;
    std::string says;
  } cases[] = {
      {folder.path(), "it is a directory, not a regular file"},
      {fifo, "it is a FIFO, not a regular file"},
      {"/dev/zero", "it is a character device, not a regular file"},
      {folder.File("none"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadFault(c.path), "cannot read the recording file " + c.path + ": " + c.says);
  }
}

// A line or a file beyond its bound is refused where it goes beyond it, before it is held.
TEST(RecordingFile, ALineOrAFileBeyondItsBoundIsRefused) {
  vqttest::ScratchDir folder;
  const std::string path = folder.File("recording.jsonl");
  {
    std::ofstream out(path, std::ios::binary);
    out << kHeader << "\n"
        << kConnect << "\n"
        << std::string(vqtsim::kMaxRecordingLineBytes, ' ') << "\n"
        << std::string(vqtsim::kMaxRecordingLineBytes + 1, ' ') << "\n";
  }
  EXPECT_EQ(LoadFault(path), path +
                                 " line 4: the line is longer than the 16777216 bytes a line "
                                 "may hold");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kHeader << "\n";
  }
  // One byte past the bound. Growing the file by truncate leaves a hole that takes up no disk
  // space, so the test need not write 128 MiB.
  ASSERT_EQ(truncate(path.c_str(), vqtsim::kMaxRecordingFileBytes + 1), 0);  // sparse
  EXPECT_EQ(LoadFault(path), "cannot read the recording file " + path +
                                 ": it holds 134217729 bytes, more than the 134217728 a file "
                                 "may hold");
}

// A fault of whoever takes the events is told with the file and line, out of memory too:
// a load is never cut short as if the file had ended there.
TEST(RecordingFile, WhatTheTakerThrowsIsToldWithTheLine) {
  vqttest::ScratchDir folder;
  const std::string path = folder.File("recording.jsonl");
  std::ofstream(path, std::ios::binary)
      << kHeader << "\n"
      << kConnect << "\n"
      << R"({"connection": 1, "us": 5, "event": "data", "from": "service", "data": "x"})"
      << "\n";
  const auto fault_at_data = [&](const std::function<void()>& fault) -> std::string {
    try {
      vqtsim::ReadRecording(path, [&](RecordedEvent&& event) {
        if (event.kind == RecordedEvent::Kind::kData) fault();
      });
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "taken";
  };
  // std::bad_alloc is no std::runtime_error, so the catch above sees it only if the reader has
  // turned it into one with a sentence of its own.
  EXPECT_EQ(fault_at_data([] { throw std::bad_alloc(); }),
            path + " line 3: out of memory while loading the file");
  EXPECT_EQ(fault_at_data([] { throw std::runtime_error("no room"); }), path + " line 3: no room");
  // With a taker that throws nothing the same file loads, which shows that the two faults before
  // came from the taker and not from the file.
  EXPECT_EQ(fault_at_data([] {}), "taken");
}

// A number whose conversion would be undefined is refused in the parser's stead.
TEST(RecordingFile, ANumberBeyondItsTypeIsRefused) {
  // A signed 64-bit integer ends near 9.22e18 on either side, so 9.3e18 lies just beyond it. In
  // C++, converting a floating-point number that does not fit the integer type is undefined, so
  // the range has to be checked before the conversion.
  for (const char* number : {"1e300", "9.3e18", "-9.3e18"}) {
    try {
      vqtsim::ParseEvent(std::string(R"({"connection": 1, "us": )") + number +
                         R"(, "event": "connect"})");
      ADD_FAILURE() << "taken: " << number;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("is out of range"), std::string::npos)
          << error.what();
    }
  }
  // 3e9 would fit 64 bits, but it is more than 2147483647, the largest 32-bit signed integer: a
  // connection's number has a narrower range than a time.
  EXPECT_ANY_THROW(vqtsim::ParseEvent(R"({"connection": 3e9, "us": 0, "event": "connect"})"));
}

}  // namespace recording_reading

// --- The replay's scripts: delays bounded without overflow, the loaded recording bounded ----

namespace replay_scripts {

using vqtsim::ReplayScripts;
using vqtsim::ReplayStep;

// Everything belongs to connection 1, so the events of a test end up in a single script.
RecordedEvent At(std::int64_t micros, RecordedEvent::Kind kind, Side from, std::string bytes) {
  RecordedEvent event;
  event.connection = 1;
  event.micros = micros;
  event.kind = kind;
  event.from = from;
  event.bytes = std::move(bytes);
  return event;
}

// A delay of the service of up to an hour is kept to the microsecond; beyond it the recording
// is refused, even where the difference of the times would overflow. A client's line may come
// any time later.
TEST(ReplayScripts, DelaysOfTheServiceUpToAnHour) {
  using Kind = RecordedEvent::Kind;
  // From kMin to kMax is 2 to the power of 64 less 1, which no signed 64-bit integer holds. The
  // sentence expected below still names it exactly, as 18446744073709551615.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    // The times of the connect and of the event after it. From -5 to 3599999995 is exactly
    // 3600000000, so the bound applies to the difference and not to the time itself.
    std::int64_t connect, at;
    Kind kind;
    Side from;
    std::string says;  // "" for taken
  } cases[] = {
      {0, 3600000000, Kind::kData, Side::kService, ""},
      {0, 3600000000, Kind::kShutdown, Side::kService, ""},
      {-5, 3599999995, Kind::kClose, Side::kService, ""},
      {0, 3600000001, Kind::kData, Side::kService,
       "a delay of 3600000001 us since the step before, longer than the 3600000000 us (an hour) "
       "a replay waits"},
      {0, 1000000000000000, Kind::kClose, Side::kService,
       "a delay of 1000000000000000 us since the step before, longer than the 3600000000 us (an "
       "hour) a replay waits"},
      {kMin, kMax, Kind::kData, Side::kService,
       "a delay of 18446744073709551615 us since the step before, longer than the 3600000000 us "
       "(an hour) a replay waits"},
      {kMax, kMin, Kind::kData, Side::kService, ""},  // earlier: no delay
      {0, kMax, Kind::kData, Side::kClient, ""},
      {kMin, kMax, Kind::kClose, Side::kClient, ""},
  };
  for (const auto& c : cases) {
    ReplayScripts scripts;
    // The connect makes no step of its own but sets the time from which the first delay is
    // counted, so the event added next is steps[0].
    scripts.Add(At(c.connect, Kind::kConnect, Side::kClient, ""));
    std::string says;
    try {
      // The text ends in a line feed so that it is a whole line when it comes from the client.
      scripts.Add(At(c.at, c.kind, c.from, "x\n"));
    } catch (const std::runtime_error& error) {
      says = error.what();
    }
    EXPECT_EQ(says, c.says) << c.connect << " to " << c.at;
    if (!says.empty()) continue;
    // Finish is called on an rvalue: the scripts are given up here and not used again, and each
    // case starts with new ones.
    const auto done = std::move(scripts).Finish();
    ASSERT_EQ(done.size(), 1u);
    ASSERT_FALSE(done[0].steps.empty());
    const ReplayStep& step = done[0].steps[0];
    const bool service = c.from == Side::kService;
    // The subtraction is reached only for an event of the service that was taken and lies after
    // the connect. Its result is then at most 3600000000, so it cannot overflow here. An event of
    // the client, or one that lies earlier, has a delay of 0.
    const std::int64_t expected = service && c.at > c.connect ? c.at - c.connect : 0;
    EXPECT_EQ(step.delay_us, expected) << c.connect << " to " << c.at;
  }
}

// Every byte of the recording is counted as held, the steps a client's line feeds make too:
// a recording that would take more than its bound is refused while it loads.
TEST(ReplayScripts, TheLoadedRecordingIsBounded) {
  using Kind = RecordedEvent::Kind;
  ReplayScripts scripts;
  scripts.Add(At(0, Kind::kConnect, Side::kClient, ""));
  const std::string feeds(1 << 20, '\n');  // a million empty lines, as steps
  std::string says;
  // Declared outside the try block, so that it still tells after the refusal how many calls of Add
  // went through.
  int taken = 0;
  try {
    // The limit of 1000 only ends the loop if nothing is ever refused; the sentence is then empty
    // and the comparison below fails.
    for (; taken < 1000; ++taken) scripts.Add(At(1, Kind::kData, Side::kClient, feeds));
  } catch (const std::runtime_error& error) {
    says = error.what();
  }
  EXPECT_EQ(says,
            "the recording takes more than the 134217728 bytes of memory a replay may give it");
  EXPECT_GT(taken, 0);
  // Holds after the refusal too: the call that threw must not leave the count above the bound.
  EXPECT_LE(scripts.held_bytes(), vqtsim::kMaxLoadedRecordingBytes);
  // A million lines hold at least their steps.
  EXPECT_LT(static_cast<std::size_t>(taken),
            vqtsim::kMaxLoadedRecordingBytes / sizeof(ReplayStep) / (1 << 20) + 1);
}

}  // namespace replay_scripts

}  // namespace
