/*
 * Converts recorded events to and from JSON records, one to a line, and reads a recording file
 * back. FormatEvent writes the keys and words that EventOf reads, so the two must change together.
 * RecordingParser adds the checks that need more than a single event: the header's format, and
 * that a connection's connect comes before its other events. ReadRecording passes events on one by
 * one, and LoadRecording gathers them by connection. Input that breaks these rules throws
 * std::runtime_error.
 */
#include "sim/recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <stdexcept>

#include "sim/json_line.h"
#include "sim/text_file_lines.h"
#include "sim/utc_time.h"

namespace vqtsim {
namespace {

constexpr int kFormat = kRecordingFormat;

// Strict UTF-8, as JSON text must be: no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(const std::string& bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    std::size_t more = 0;
    unsigned char low = 0x80, high = 0xbf;  // the range of the byte after the first
    if (byte < 0x80) {
      more = 0;
    } else if (byte >= 0xc2 && byte <= 0xdf) {
      more = 1;
    } else if (byte >= 0xe0 && byte <= 0xef) {
      more = 2;
      // After 0xe0 a lower second byte would be an overlong form (e0 80 af for "/"); after 0xed a
      // higher one would be a surrogate (ed a0 80 is U+D800).
      if (byte == 0xe0) low = 0xa0;
      if (byte == 0xed) high = 0x9f;
    } else if (byte >= 0xf0 && byte <= 0xf4) {
      more = 3;
      // The same for four bytes: f0 80 would begin an overlong form, and f4 90 80 80 would be
      // U+110000.
      if (byte == 0xf0) low = 0x90;
      if (byte == 0xf4) high = 0x8f;
    } else {
      // Left over are continuation bytes with no first byte (0x80 to 0xbf), 0xc0 and 0xc1, which
      // could only begin overlong forms, and 0xf5 upwards, past the last code point.
      return false;
    }
    // A sequence cut off by the end is refused before its bytes are read: e2 82 at the end leaves
    // 1 byte where 2 are needed. Since i is below the size, the subtraction cannot wrap.
    if (bytes.size() - i - 1 < more) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf)) return false;
    }
    i += more + 1;
  }
  return true;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // Unsigned, so that both halves index kDigits from 0 to 15; a negative char would index before
  // the table.
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xf];
  }
  return hex;
}

// Takes both cases, although Hex writes lower case only; -1 marks any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string FromHex(const std::string& hex) {
  // Checked first, so that hex[i + 1] in the loop stays within the text.
  if (hex.size() % 2 != 0) throw std::runtime_error("\"hex\" holds an odd number of digits");
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) throw std::runtime_error("\"hex\" holds a character that is no digit");
    // "4f" gives 4 * 16 + 15 = 79, the letter O.
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

const char* SideName(Side side) { return side == Side::kClient ? "client" : "service"; }

// EventOf compares against these same words; one changed only here could not be read back.
const char* KindName(RecordedEvent::Kind kind) {
  switch (kind) {
    case RecordedEvent::Kind::kConnect:
      return "connect";
    case RecordedEvent::Kind::kData:
      return "data";
    case RecordedEvent::Kind::kShutdown:
      return "shutdown";
    case RecordedEvent::Kind::kClose:
      return "close";
  }
  return "";
}

}  // namespace

std::string FormatEvent(const RecordedEvent& event) {
  JsonObject record(JsonObject::KeyOrder::kAsSet);
  record.Set("connection", event.connection)
      .Set("us", event.micros)
      .Set("event", KindName(event.kind));
  // A connect has no side: EventOf returns before it looks for "from".
  if (event.kind != RecordedEvent::Kind::kConnect) record.Set("from", SideName(event.from));
  if (event.kind == RecordedEvent::Kind::kData) {
    // One invalid byte puts the whole event in hex, so that the bytes read back exactly. This also
    // happens to plain text whose chunk ends in the middle of a character.
    if (IsUtf8(event.bytes)) {
      record.Set("data", event.bytes);
    } else {
      record.Set("hex", Hex(event.bytes));
    }
  }
  if (event.kind == RecordedEvent::Kind::kClose && !event.reason.empty()) {
    record.Set("reason", event.reason);
  }
  // A reason is the system's text; should it not be UTF-8, it is shown, not kept exactly.
  return record.DumpReplacingInvalid();
}

namespace {

RecordedEvent EventOf(const ParsedJson& record) {
  if (!record.IsObject()) throw std::runtime_error("not a JSON object");
  RecordedEvent event;
  event.connection = record.Int("connection");
  event.micros = record.Int64("us");
  const std::string kind = record.String("event");
  if (kind == "connect") {
    event.kind = RecordedEvent::Kind::kConnect;
    return event;
  }
  if (kind == "data") {
    event.kind = RecordedEvent::Kind::kData;
  } else if (kind == "shutdown") {
    event.kind = RecordedEvent::Kind::kShutdown;
  } else if (kind == "close") {
    event.kind = RecordedEvent::Kind::kClose;
  } else {
    throw std::runtime_error("unknown event \"" + kind + "\"");
  }
  const std::string from = record.String("from");
  if (from != "client" && from != "service") {
    throw std::runtime_error("\"from\" must be \"client\" or \"service\", not \"" + from + "\"");
  }
  event.from = from == "client" ? Side::kClient : Side::kService;
  if (event.kind == RecordedEvent::Kind::kData) {
    // Equal answers mean both keys are there or neither is; either way the bytes would not be
    // settled.
    if (record.Has("data") == record.Has("hex")) {
      throw std::runtime_error("a data event holds either \"data\" or \"hex\"");
    }
    event.bytes = record.Has("data") ? record.String("data") : FromHex(record.String("hex"));
  }
  if (event.kind == RecordedEvent::Kind::kClose && record.Has("reason")) {
    event.reason = record.String("reason");
  }
  return event;
}

}  // namespace

// Reads a line on its own, without the header and connect checks of RecordingParser::Parse.
RecordedEvent ParseEvent(const std::string& line) { return EventOf(ParsedJson(line)); }

// Returns nullopt for a line that holds no event, which is a blank line or a header, and throws
// for a faulty one.
std::optional<RecordedEvent> RecordingParser::Parse(const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return std::nullopt;
  const ParsedJson record(line);
  // A header is known by its "recording" key, on whichever line it stands.
  if (record.IsObject() && record.Has("recording")) {
    if (record.IntOr("format", 0) != kFormat) {
      throw std::runtime_error("a recording of format " + record.Dump("format") + ", not " +
                               std::to_string(kFormat));
    }
    return std::nullopt;
  }
  RecordedEvent event = EventOf(record);
  if (event.kind == RecordedEvent::Kind::kConnect) {
    // The number stays in the set after a close, so later events of that connection still pass.
    connected_.insert(event.connection);
  } else if (connected_.count(event.connection) == 0) {
    throw std::runtime_error("an event of connection " + std::to_string(event.connection) +
                             " before its connect");
  }
  return event;
}

void ReadRecording(const std::string& path, const std::function<void(RecordedEvent&&)>& take) {
  RecordingParser parser;
  ReadTextLines(path, "the recording file", {kMaxRecordingLineBytes, kMaxRecordingFileBytes},
                [&](const std::string& line, int) {
                  // The JSON library's faults (JsonError) are runtime errors too.
                  if (std::optional<RecordedEvent> event = parser.Parse(line)) {
                    // Handed over as soon as its line is parsed: when a later line throws, the
                    // caller has already taken the events before it.
                    take(std::move(*event));
                  }
                });
}

// Connections stand in the order they first appear, each with its events in file order: events of
// connections 2, 1, 2 give connection 2 with two events, then connection 1 with one.
std::vector<RecordedConnection> LoadRecording(const std::string& path) {
  std::vector<RecordedConnection> connections;
  std::map<int, std::size_t> index;  // connection number -> its place in `connections`
  ReadRecording(path, [&](RecordedEvent&& event) {
    auto known = index.find(event.connection);
    if (known == index.end()) {
      // The place is the size before the push_back below, so the index entry has to be made first.
      known = index.emplace(event.connection, connections.size()).first;
      connections.push_back(RecordedConnection{event.connection, {}});
    }
    connections[known->second].events.push_back(std::move(event));
  });
  return connections;
}

}  // namespace vqtsim
