/*
 * Reads the lines of a recording back into events and refuses those that break the format.
 * ReadRecording passes each line to a RecordingParser, which skips blank and format lines, has
 * EventOf check and convert the rest, and remembers which connections have begun. LoadRecording
 * gathers the same stream by connection. ParseEvent goes straight to EventOf, so it does not ask
 * for an earlier connect.
 */
#include "sim/recorder/recording_reader.h"

#include <map>
#include <stdexcept>

#include "sim/base/json_line.h"
#include "sim/base/text_file_lines.h"

namespace vqtsim {
namespace {

// Gives -1 for no digit, which FromHex must check before it combines two values. Capitals are
// taken too, though FormatEvent writes lowercase only.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string FromHex(const std::string& hex) {
  // An even length is what lets the loop read hex[i + 1] without a check of its own.
  if (hex.size() % 2 != 0) throw std::runtime_error("\"hex\" holds an odd number of digits");
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) throw std::runtime_error("\"hex\" holds a character that is no digit");
    // For "7f" this is 7 * 16 + 15 = 127.
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

RecordedEvent EventOf(const ParsedJson& record) {
  if (!record.IsObject()) throw std::runtime_error("not a JSON object");
  RecordedEvent event;
  event.connection = record.Int("connection");
  event.micros = record.Int64("us");
  const std::string kind = record.String("event");
  if (kind == "connect") {
    event.kind = RecordedEvent::Kind::kConnect;
    // Returns before "from" is read, since FormatEvent writes none for a connect.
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
    // Equal answers mean both keys or neither, so past this check exactly one is there.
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

RecordedEvent ParseEvent(const std::string& line) { return EventOf(ParsedJson(line)); }

std::optional<RecordedEvent> RecordingParser::Parse(const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return std::nullopt;
  const ParsedJson record(line);
  // Tested on every line, not just the first: the writer's closing note on a recording that broke
  // off has this key as well, and must not reach EventOf. A missing "format" counts as 0 and is
  // refused.
  if (record.IsObject() && record.Has("recording")) {
    if (record.IntOr("format", 0) != kRecordingFormat) {
      throw std::runtime_error("a recording of format " + record.Dump("format") + ", not " +
                               std::to_string(kRecordingFormat));
    }
    return std::nullopt;
  }
  RecordedEvent event = EventOf(record);
  if (event.kind == RecordedEvent::Kind::kConnect) {
    // A set, not just the latest number, because connections may overlap: after the connects of 1
    // and 2, data of 1 is still valid.
    connected_.insert(event.connection);
  } else if (connected_.count(event.connection) == 0) {
    throw std::runtime_error("an event of connection " + std::to_string(event.connection) +
                             " before its connect");
  }
  return event;
}

void ReadRecording(const std::string& path, const std::function<void(RecordedEvent&&)>& take) {
  // Made anew for each call, so a connect in one file does not vouch for events in another.
  RecordingParser parser;
  ReadTextLines(path, "the recording file", {kMaxRecordingLineBytes, kMaxRecordingFileBytes},
                [&](const std::string& line, int) {
                  // The JSON library's faults (JsonError) are runtime errors too.
                  if (std::optional<RecordedEvent> event = parser.Parse(line)) {
                    take(std::move(*event));
                  }
                });
}

std::vector<RecordedConnection> LoadRecording(const std::string& path) {
  std::vector<RecordedConnection> connections;
  // Holds places, not pointers, because push_back may move the elements. If connection 7 comes
  // first and 3 next, their places are 0 and 1, and a later event of 7 still goes to place 0.
  std::map<int, std::size_t> index;  // connection number -> its place in `connections`
  ReadRecording(path, [&](RecordedEvent&& event) {
    auto known = index.find(event.connection);
    if (known == index.end()) {
      // The size is taken before push_back, so it is the place the new element is about to fill.
      known = index.emplace(event.connection, connections.size()).first;
      connections.push_back(RecordedConnection{event.connection, {}});
    }
    connections[known->second].events.push_back(std::move(event));
  });
  return connections;
}

}  // namespace vqtsim
