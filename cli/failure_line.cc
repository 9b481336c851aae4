// CliFailure::lineOf: any exception as one line for a host's log.
#include <exception>
#include <string>

#include <vqtcli/cli_failure.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/k7_cli.h>

namespace {

// The most bytes of one field a line shows. A reply or a line can be megabytes long (up to
// K7_CLI_MAX_READ_BYTES); a log line of that size helps nobody, its beginning and length do.
constexpr std::size_t kShownFieldBytes = 1024;

// The bytes of `text` that are shown: at most kShownFieldBytes, and never the first part of a
// UTF-8 character whose last byte would be cut off.
std::size_t ShownBytes(const std::string& text) {
  if (text.size() <= kShownFieldBytes) return text.size();
  std::size_t end = kShownFieldBytes;
  // A continuation byte (10xxxxxx) at the cut belongs to a character begun before it.
  for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
       ++back) {
    --end;
  }
  return end;
}

// `text` with every byte that could break the line, and the backslash that escapes, written as
// an escape; a double quote too when `quoted`. Cut as ShownBytes says, and followed by the whole
// length when cut.
std::string Field(const std::string& text, bool quoted = false) {
  const std::size_t end = ShownBytes(text);
  std::string out;
  out.reserve(end + 8);
  for (std::size_t i = 0; i < end; ++i) {
    const char c = text[i];
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      // By hand, not with snprintf: the library calls no fortified function, as
      // debian/libvqtcli1.lintian-overrides states.
      static const char kDigits[] = "0123456789abcdef";
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xf];
    } else if (quoted && c == '"') {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  if (end != text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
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
    return "InvalidInputStateException: the input answered \"" + Field(e.message, true) +
           "\", neither high nor low";
  } catch (const InvalidOutputStateException&) {
    return "InvalidOutputStateException: the state word is not open, close or toggle";
  } catch (const InvalidRecipientException&) {
    return "InvalidRecipientException: the message has no recipient, or one that is not one line";
  } catch (const std::exception& e) {
    return "std::exception: " + Field(e.what());
  } catch (...) {
    return "an exception of an unknown type";
  }
}
