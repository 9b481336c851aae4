/*
 * Converts between raw bytes and their backslash notation, in one pass each way. Escape doubles
 * every backslash and Unescape copies a backslash that begins no known escape, so unescaping an
 * escaped text gives the original back.
 */
#include "sim/escapes.h"

#include <string>

namespace vqtsim {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[i + 1];
    // A name's position here is the index of its byte in kBytes, so both must keep the same order.
    static const std::string kNames("nrt\\0", 5);
    static const char kBytes[] = {'\n', '\r', '\t', '\\', '\0'};
    auto simple = kNames.find(next);
    if (simple != std::string::npos) {
      out += kBytes[simple];
      ++i;
      continue;
    }
    // Both hex digits must be present: "\x41" gives 4 * 16 + 1 = 65, while "\x4" stays as typed.
    if (next == 'x' && i + 3 < text.size() && HexValue(text[i + 2]) >= 0 &&
        HexValue(text[i + 3]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      i += 3;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string Escape(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the < 0x20 test below.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          out += kDigits[byte >> 4];
          out += kDigits[byte & 0xf];
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace vqtsim
