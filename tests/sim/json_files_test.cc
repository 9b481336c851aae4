// The simulator's JSON Lines files byte for byte: the outbox's and the transcript's records
// (their key order, escapes, and what becomes of bytes that are not UTF-8), and the sentence
// that names a replies file's malformed line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/device/outbox_json.h"
#include "sim/service/replies_file.h"
#include "sim/loop/transcript.h"
#include "tests/sim/transcript_lines.h"
#include "tests/support/scratch_dir.h"

namespace {

// A line with every kind of byte that JSON escapes (NUL among them), those it may leave alone
// (DEL, "/"), UTF-8 beyond ASCII and a byte that is not UTF-8.
const std::string kAwkward = std::string("q\"b\\s/\x01\x1f\x7f\t\r\ng\xc3\xbc\xff.") + '\0';
// kAwkward as a JSON string once its byte 0xff is U+FFFD.
const std::string kAwkwardJson = R"("q\"b\\s/\u0001\u001f)"
                                 "\x7f"
                                 R"(\t\r\ng)"
                                 "\xc3\xbc\xef\xbf\xbd"
                                 R"(.\u0000")";

// The braces fill OutboxMessage by position, so reordering its fields would move these values. The
// fourth, empty here, is the modem, and the expected email records carry no "modem" key.
vqtsim::OutboxMessage Email(std::string body) {
  return {"email", "a@b.example", "Sub\"ject", "", std::move(body)};
}

// The third field, the subject, stays empty, and the expected sms records have "modem" but no
// "subject".
vqtsim::OutboxMessage Sms(std::string body) {
  return {"sms", "+4912", "", "modem2", std::move(body)};
}

// The kind decides which keys appear, and an empty body is still written as "body":"". The
// kAwkward case shows its last byte but one, 0xff, coming out as U+FFFD while the bytes around it
// keep their meaning.
TEST(OutboxJson, KeysSortedAndInvalidBytesReplaced) {
  const struct {
    vqtsim::OutboxMessage message;
    std::string json;
  } cases[] = {
      {Email("one\ntwo"),
       R"({"body":"one\ntwo","kind":"email","recipient":"a@b.example","subject":"Sub\"ject"})"},
      {Sms("hi"), R"({"body":"hi","kind":"sms","modem":"modem2","recipient":"+4912"})"},
      {Sms(kAwkward),
       R"({"body":)" + kAwkwardJson + R"(,"kind":"sms","modem":"modem2","recipient":"+4912"})"},
      {Email(""), R"({"body":"","kind":"email","recipient":"a@b.example","subject":"Sub\"ject"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vqtsim::OutboxMessageJson(c.message), c.json) << c.message.body;
  }
}

// One record is expected per call, in call order. The timestamp differs from run to run, so the
// expected lines hold a bare T in its place and are compared with what TranscriptLines returns,
// not with the raw file.
TEST(TranscriptJson, KeysSortedAndInvalidLinesKeptAsHex) {
  vqttest::ScratchDir folder;
  const std::string path = folder.File("transcript.jsonl");
  const std::string reason = "line too long";
  const std::string line = "status.sio1.input_2";
  // The length is given because the literal holds a NUL: without the 3 the string would end after
  // 0xff. In the record, "line" shows U+FFFD for 0xff, while "hex":"61ff00" keeps the three bytes
  // as they came.
  const std::string binary("a\xff\x00", 3);
  {
    // The transcript lives in a block of its own, so its destructor has run before the file is
    // read back below.
    vqtsim::Transcript transcript(path);
    transcript.OnConnect(1);
    transcript.OnLine(1, line);
    transcript.OnLine(1, kAwkward);
    transcript.OnLine(12, binary);
    transcript.OnDrop(1, reason);
    // The pointers are the line received and then the line expected. The received one is valid
    // UTF-8 here, yet its record carries "hex", and that hex is of the received line: an invalid
    // byte in the expected text is enough to bring it in.
    transcript.OnMismatch(2, reason, &line, &kAwkward);
    transcript.OnMismatch(2, reason, &binary, &line);
    // A null pointer leaves its key out of the record altogether, rather than writing null or an
    // empty string. With no received line there is no "hex" either.
    transcript.OnMismatch(3, reason, nullptr, &line);
    transcript.OnMismatch(3, reason, nullptr, nullptr);
    transcript.OnDisconnect(1);
  }
  const std::vector<std::string> expected = {
      R"({"connection":1,"event":"connect","time":T})",
      R"({"connection":1,"event":"line","line":"status.sio1.input_2","time":T})",
      R"({"connection":1,"event":"line","hex":"7122625c732f011f7f090d0a67c3bcff2e00","line":)" +
          kAwkwardJson + R"(,"time":T})",
      R"({"connection":12,"event":"line","hex":"61ff00","line":"a)"
      "\xef\xbf\xbd"
      R"(\u0000","time":T})",
      R"({"connection":1,"event":"drop","reason":"line too long","time":T})",
      R"({"connection":2,"event":"mismatch","expected":)" + kAwkwardJson +
          R"(,"hex":"7374617475732e73696f312e696e7075745f32","line":"status.sio1.input_2",)"
          R"("reason":"line too long","time":T})",
      R"({"connection":2,"event":"mismatch","expected":"status.sio1.input_2","hex":"61ff00",)"
      R"("line":"a)"
      "\xef\xbf\xbd"
      R"(\u0000","reason":"line too long","time":T})",
      R"({"connection":3,"event":"mismatch","expected":"status.sio1.input_2",)"
      R"("reason":"line too long","time":T})",
      R"({"connection":3,"event":"mismatch","reason":"line too long","time":T})",
      R"({"connection":1,"event":"disconnect","time":T})",
  };
  EXPECT_EQ(vqttest::TranscriptLines(path), expected);
}

// The replies file's sentence for its first malformed line; "" when it loads.
std::string LoadError(const std::string& path) {
  // An exception of another type is not caught and fails the calling test, so LoadReplies has to
  // report its refusals as std::runtime_error.
  try {
    vqtsim::LoadReplies(path);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST(RepliesFile, NamesTheLineThatCannotBeReadInTheParsersWords) {
  // Used where the line is valid JSON but not an object with both members as strings: an array, a
  // missing member, a number or a null.
  const std::string shape = R"(expected {"line": "...", "reply": "..."})";
  const struct {
    std::string line;
    std::string says;
  } cases[] = {
      {"{x",
       "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error "
       "while parsing object key - invalid literal; last read: '{x'; expected string "
       "literal"},
      {R"({"line": "a", "reply": "b"} x)",
       "[json.exception.parse_error.101] parse error at line 1, column 29: syntax error while "
       "parsing value - invalid literal; last read: '\"b\"} x'; expected end of input"},
      {"{\"line\": \"\xff\", \"reply\": \"b\"}",
       "[json.exception.parse_error.101] parse error at line 1, column 11: syntax error while "
       "parsing value - invalid string: ill-formed UTF-8 byte; last read: '\"\xff'"},
      {R"(["line", "reply"])", shape},
      {R"({"line": "a"})", shape},
      {R"({"reply": "b"})", shape},
      {R"({"line": 1, "reply": "b"})", shape},
      {R"({"line": "a", "reply": null})", shape},
  };
  vqttest::ScratchDir folder;
  const std::string path = folder.File("replies.jsonl");
  for (const auto& c : cases) {
    // Opening the stream empties the file left by the case before, and the temporary is closed at
    // the end of the statement, so LoadError sees the full contents. The blank second line is
    // skipped as an entry but still counted, which makes the bad line number 3.
    std::ofstream(path, std::ios::binary) << R"({"line": "ok", "reply": "fine"})"
                                          << "\n\n"
                                          << c.line << "\n";
    EXPECT_EQ(LoadError(path), path + " line 3: " + c.says) << c.line;
  }
}

// Between entries, a line of blanks, a tab and a carriage return is passed over, and the extra
// member "note" is ignored. Within one object the last of two equal keys counts, so the entry is
// stored under "d" and there is none for "c".
TEST(RepliesFile, LaterEntriesWinAndEscapesAreDecoded) {
  vqttest::ScratchDir folder;
  const std::string path = folder.File("replies.jsonl");
  std::ofstream(path, std::ios::binary) << R"({"line": "a", "reply": "first"})"
                                        << "\n"
                                        << " \t\r\n"
                                        << R"({"reply": "x\u0000y\n\u00fc", "line": "b"})"
                                        << "\n"
                                        << R"({"line": "a", "reply": "second", "note": 3})"
                                        << "\n"
                                        << R"({"line": "c", "line": "d", "reply": "last key wins"})"
                                        << "\n";
  // The explicit 6 counts x, NUL, y, line feed and the two bytes of U+00FC; without it the value
  // would be cut at the NUL.
  const std::map<std::string, std::string> expected = {
      {"a", "second"}, {"b", std::string("x\0y\n\xc3\xbc", 6)}, {"d", "last key wins"}};
  EXPECT_EQ(vqtsim::LoadReplies(path), expected);
}

// Only a regular file within its bounds is read; anything else is refused with a sentence, at
// once (a FIFO without a writer is not waited on).
TEST(RepliesFile, OnlyARegularFileWithinItsBoundsIsRead) {
  vqttest::ScratchDir folder;
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string long_line = folder.File("long.jsonl");
  // The second line is made of spaces, one more than a line may hold. It is refused for its length
  // even though a shorter blank line would be skipped.
  std::ofstream(long_line, std::ios::binary)
      << R"({"line": "a", "reply": "b"})"
      << "\n"
      << std::string(vqtsim::kMaxRepliesLineBytes + 1, ' ') << "\n";
  const std::string large = folder.File("large.jsonl");
  std::ofstream(large, std::ios::binary) << R"({"line": "a", "reply": "b"})"
                                         << "\n";
  // Growing the file with truncate sets its size one byte over the limit without writing 32 MiB.
  // The added part would also be too long as a line, so the sentence expected below shows that the
  // file's size is judged first.
  ASSERT_EQ(truncate(large.c_str(), vqtsim::kMaxRepliesFileBytes + 1), 0);  // sparse
  // The sentences spell the limits out as numbers, so a change to kMaxRepliesLineBytes or
  // kMaxRepliesFileBytes has to be made here too.
  const struct {
    std::string path;
    std::string says;
  } cases[] = {
      {fifo, "cannot read the replies file " + fifo + ": it is a FIFO, not a regular file"},
      {folder.path(), "cannot read the replies file " + folder.path() +
                          ": it is a directory, not a regular "
                          "file"},
      {long_line, long_line + " line 2: the line is longer than the 16777216 bytes a line may "
                              "hold"},
      {large, "cannot read the replies file " + large +
                  ": it holds 33554433 bytes, more than the 33554432 a file may hold"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadError(c.path), c.says);
}

}  // namespace
