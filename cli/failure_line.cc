// CliFailure::lineOf: any exception as one line for a host's log.
#include <exception>
#include <string>

#include <vqtcli/cli_failure.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/k7_cli.h>

namespace {

// The most bytes of one field's escaped text a line shows. A reply or a line can be megabytes
// long (up to K7_CLI_MAX_READ_BYTES), and escaping can make it four times that; a log line of
// that size helps nobody, its beginning and length do.
constexpr std::size_t kShownFieldBytes = 1024;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character that starts at `text[i]` (1 for ASCII), or 0
// when none does there: a stray continuation byte, an overlong form, a surrogate, a value past
// U+10FFFF, a character cut short.
std::size_t CharacterLength(const std::string& text, std::size_t i) {
  const auto at = [&text, i](std::size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
  };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the bounds of the second byte, narrower after some leads
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below
    if (lead == 0xED) high = 0x9F;  // surrogates above
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF above
  } else {
    return 0;
  }
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!IsContinuation(at(k))) return 0;
  }
  return length;
}

// By hand, not with snprintf: the library calls no fortified function, as
// debian/libvqtcli1.lintian-overrides states.
std::string Hex(unsigned value, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int d = digits - 1; d >= 0; --d, value >>= 4) {
    out[static_cast<std::size_t>(d)] = kDigits[value & 0xf];
  }
  return out;
}

// How the character (or the lone byte, `length` 0) at `text[i]` stands in a field: itself, or
// an escape when it could break the line, end the field or pass for one. A byte that belongs to
// no well-formed character is \xHH; a control character of Unicode (C1, NEL among them) and the
// line and paragraph separators are \uHHHH.
std::string Shown(const std::string& text, std::size_t i, std::size_t length) {
  const unsigned char byte = static_cast<unsigned char>(text[i]);
  if (length == 0) return "\\x" + Hex(byte, 2);
  if (length == 1) {
    switch (byte) {
      case '\\':
        return "\\\\";
      case '"':
        return "\\\"";
      case '\n':
        return "\\n";
      case '\r':
        return "\\r";
      case '\t':
        return "\\t";
      default:
        if (byte < 0x20 || byte == 0x7f) return "\\x" + Hex(byte, 2);
        return std::string(1, static_cast<char>(byte));
    }
  }
  const unsigned char second = static_cast<unsigned char>(text[i + 1]);
  if (length == 2 && byte == 0xC2 && second <= 0x9F) return "\\u" + Hex(second, 4);
  if (length == 3 && byte == 0xE2 && second == 0x80) {
    const unsigned char third = static_cast<unsigned char>(text[i + 2]);
    if (third == 0xA8) return "\\u2028";
    if (third == 0xA9) return "\\u2029";
  }
  return text.substr(i, length);
}

// `text` between double quotes, every character escaped as Shown says, so that nothing inside
// can end the field or imitate the line's own words around it. At most kShownFieldBytes of
// escaped text, cut between two whole characters or escapes; a cut field is followed by the
// whole length of `text`: "<its beginning>"... (N bytes).
std::string Field(const std::string& text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = CharacterLength(text, i);
    const std::string shown = Shown(text, i, length);
    if (out.size() - 1 + shown.size() > kShownFieldBytes) break;
    out += shown;
    i += length == 0 ? 1 : length;
  }
  out += '"';
  if (i != text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string CommandFailureLine(const CommandFailureException& e, CliFailure::Kind kind) {
  std::string line = "CommandFailureException: " + Field(e.message);
  if (!e.command.empty()) line += " (command: " + Field(e.command) + ")";
  if (kind == CliFailure::Kind::kReplyTooLong) {
    line += " (the reply outgrew " + std::to_string(K7_CLI_MAX_READ_BYTES) + " bytes)";
  }
  return line;
}

}  // namespace

std::string CliFailure::lineOf(const std::exception_ptr& failure) {
  if (!failure) return "no exception";
  try {
    std::rethrow_exception(failure);
  } catch (const CommandFailureException& e) {
    return CommandFailureLine(e, kindOf(failure));
  } catch (const InitialisationFailureException&) {
    return "InitialisationFailureException: the CLI service cannot be reached";
  } catch (const NotInitialisedExcpetion&) {
    return "NotInitialisedExcpetion: the connection to the CLI service was never made";
  } catch (const InvalidNameException&) {
    return "InvalidNameException: an input name is not SLOT.INPUT, or an output name is empty "
           "or not one line";
  } catch (const InvalidInputStateException& e) {
    return "InvalidInputStateException: the input answered " + Field(e.message) +
           ", neither high nor low";
  } catch (const InvalidOutputStateException&) {
    return "InvalidOutputStateException: the state word is not open, close or toggle";
  } catch (const InvalidRecipientException&) {
    return "InvalidRecipientException: the message has no recipient, or one that is not one line";
  } catch (const std::exception& e) {
    // A host's own class may give no text at all.
    const char* what = e.what();
    if (what == nullptr) return "std::exception: what() gives no text";
    return "std::exception: " + Field(what);
  } catch (...) {
    return "an exception of an unknown type";
  }
}
