/*
 * Turns one recorded event into one line of JSON. FormatEvent sets the keys in a fixed order and
 * lets the event's kind decide which of them appear. The bytes of a data event pass through IsUtf8
 * first, and go out as hex digits when a JSON string could not carry them exactly.
 */
#include "sim/recorder/recording.h"

#include "sim/base/json_line.h"

namespace vqtsim {
namespace {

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
      // After e0, a second byte below a0 is an overlong form (e0 80 80 would spell U+0000); after
      // ed, one above 9f is a surrogate (ed a0 80 would spell U+D800).
      if (byte == 0xe0) low = 0xa0;
      if (byte == 0xed) high = 0x9f;
    } else if (byte >= 0xf0 && byte <= 0xf4) {
      more = 3;
      if (byte == 0xf0) low = 0x90;
      if (byte == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    // A sequence cut short by the end is refused here, which also keeps bytes[i + k] in range
    // below. The subtraction cannot wrap, as i is less than the size.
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
  // Unsigned, because a negative char would shift to a negative index into kDigits. The byte 0x1f
  // gives "1f".
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xf];
  }
  return hex;
}

const char* SideName(Side side) { return side == Side::kClient ? "client" : "service"; }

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
  if (event.kind != RecordedEvent::Kind::kConnect) record.Set("from", SideName(event.from));
  if (event.kind == RecordedEvent::Kind::kData) {
    // Just one of the two keys is set, as EventOf in the reader demands; empty bytes pass as UTF-8
    // and give an empty "data".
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

}  // namespace vqtsim
