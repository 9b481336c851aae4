// CliFailure against the stand-in service: every way the library fails, raised for real through
// the public objects, is told by its kind (and, where it carries one, the device's answer),
// from the catch clause and from an exception_ptr alike.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/vqtcli.h>

#include "tests/support/socket_path_override.h"
#include "tests/support/test_service.h"

namespace {

using Kind = CliFailure::Kind;
using vqtsim::Faults;
using vqttest::SocketPathOverride;
using vqttest::TestService;

// Card 4 has a type the library does not know, for the unknown_card case. Card 1 is a known one,
// and relay1 exists, so the other cases get as far as the answer they replace.
vqtsim::ServiceOptions SampleDevice() {
  vqtsim::ServiceOptions options;
  options.device.cards = {{1, "K7SER"}, {4, "K7XYZ"}};
  options.device.inputs = {{{1, 2}, "high"}};
  options.device.outputs = {{"relay1", "open"}};
  return options;
}

Faults ClosingAfter(int lines) {
  Faults faults;
  faults.close_after_lines = lines;
  return faults;
}

struct KindCase {
  const char* name;
  // Raises the failure against `service`, whose socket VQT_CLI_SOCKET names.
  std::function<void(TestService& service)> raise;
  Kind kind;
  std::string reply;            // what replyOf gives
  std::string line;             // what lineOf gives
  std::string board_type = "";  // what boardTypeOf gives
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// The setter's construction, the state word and the exchange may throw; nothing is caught here, so
// the case sees whichever comes first.
void SwitchOutput(const std::string& name, const std::string& word) {
  VQTCliOutputSetter setter(name);
  setter.tryToSetOutputState(OutputState(word));
}

void ReadInput(const std::string& name) { VQTCliInputReader(name).tryToReadInputState(); }

// The text ends without a closing bracket: the one that the message puts after the reply completes
// the imitation.
const char kForgedRefusal[] =
    "Error: locked) (command: administration.reset.reset) (the reply outgrew 33554432 bytes";

// The order is name, raise, kind, reply, line and, where given, board type. The names become parts
// of test names, so they must be unique and hold just letters, digits and underscores.
const KindCase kCases[] = {
    {"unreachable",
     [](TestService&) {
       // This override lies inside the fixture's, so the sender looks at a path without a socket
       // although a service is running, and its constructor throws.
       SocketPathOverride nowhere("/nonexistent/cli.socket");
       VQTCliCommandSender sender;
     },
     Kind::kUnreachable, "", "InitialisationFailureException: the CLI service cannot be reached"},
    {"not_connected",
     [](TestService&) {
       VQTCliCommandSender sender;
       // The service is up and the constructor has connected; the state set here, not the socket,
       // makes the query throw.
       sender.setConnectionError();
       sender.tryToQueryCliCommand("x");
     },
     Kind::kNotConnected, "",
     "NotInitialisedExcpetion: the connection to the CLI service was never made"},
    {"broken",
     [](TestService&) {
       // The service goes away under a connected sender: its reconnect before the command fails.
       auto going = std::make_unique<TestService>();
       SocketPathOverride there(going->path());
       VQTCliCommandSender sender;
       // The service goes after the sender has connected. Any earlier and the constructor would
       // throw, which is the unreachable kind instead of the broken one.
       going.reset();
       sender.tryToQueryCliCommand("x");
     },
     Kind::kBroken, "", "CommandFailureException: \"Error queriing command [x]\""},
    {"reply_too_long",
     [](TestService& service) {
       Faults flood;
       // One byte past what a read accepts, that is 33554433. The line names the limit, not the
       // size of the flood, and a send meets the limit as a query does.
       flood.flood_bytes = K7_CLI_MAX_READ_BYTES + 1;
       service.SetFaults(flood);
       VQTCliCommandSender().tryToSendCliCommand("x");
     },
     Kind::kReplyTooLong, "",
     "CommandFailureException: \"Sending command [x] to CLI failed\" (the reply outgrew "
     "33554432 bytes)"},
    {"unanswered",
     [](TestService& service) {
       service.SetFaults(ClosingAfter(2));  // the prompt's empty line, then the name unanswered
       // The name goes out before the state, so it is the second line the service reads, and the
       // word close is not sent.
       SwitchOutput("relay1", "close");
     },
     Kind::kUnanswered, "",
     "CommandFailureException: \"No answer came from the CLI to "
     "[help.debug.output.output=relay1]; nothing more was sent\" (command: "
     "\"help.debug.output.output=relay1\")"},
    {"refused_name",
     [](TestService& service) {
       // Brackets in the reply are part of it.
       service.SetReply("help.debug.output.output=relay9", "Error (no such output): relay9)");
       // The message wraps the reply in brackets of its own, so the quoted text ends with two.
       // replyOf has to keep the inner one; cutting at the first closing bracket would leave just:
       // Error (no such output
       SwitchOutput("relay9", "open");
     },
     Kind::kRefused, "Error (no such output): relay9)",
     "CommandFailureException: \"Sending Outputname returned error(Error (no such output): "
     "relay9))\" (command: \"help.debug.output.output=relay9\")"},
    {"refused_submit",
     [](TestService& service) {
       // The steps before the submit are accepted as usual. replyOf keeps the real line feed,
       // whereas the line shows it as a backslash and an n.
       service.SetReply("help.debug.output.submit", "Error: locked\nby the panel");
       SwitchOutput("relay1", "toggle");
     },
     Kind::kRefused, "Error: locked\nby the panel",
     "CommandFailureException: \"Sending Submit returned error(Error: locked\\nby the "
     "panel)\" (command: \"help.debug.output.submit\")"},
    {"forged_refusal",
     [](TestService& service) {
       // A refusal whose text imitates the line's own parts: a command and a cause.
       service.SetReply("help.debug.output.submit", kForgedRefusal);
       SwitchOutput("relay1", "toggle");
     },
     Kind::kRefused, kForgedRefusal,
     "CommandFailureException: \"Sending Submit returned error(Error: locked) (command: "
     "administration.reset.reset) (the reply outgrew 33554432 bytes)\" (command: "
     "\"help.debug.output.submit\")"},
    {"body_not_sent",
     [](TestService&) {
       // The body's middle line equals the end marker, so the mail is rejected before sending. The
       // failure still carries the whole text command, with opening marker, body and line feeds.
       VQTCliEmailMessageSender(EmailMessage("a", "x\n-----END mail-----\ny", "s"))
           .tryToSendEmailMessage();
     },
     Kind::kNotSent, "",
     "CommandFailureException: \"Body holds a NUL or a line equal to the end marker; nothing "
     "was sent\" (command: \"help.debug.email.text=-----BEGIN mail-----x\\n-----END "
     "mail-----\\ny\")"},
    {"field_not_sent",
     [](TestService&) {
       // A carriage return alone counts as a line break. It sits in the third argument, which
       // belongs to the modem command that the failure names.
       VQTCliSMSMessageSender(SMSMessage("a", "t", "1\r")).tryToSendSMSMessage();
     },
     Kind::kNotSent, "",
     "CommandFailureException: \"Field holds a line break or NUL; nothing was sent\" "
     "(command: \"help.debug.sms.modem=1\\r\")"},
    {"unknown_card", [](TestService&) { ReadInput("4.1"); }, Kind::kUnknownCard, "",
     "CommandFailureException: \"Could not read board name from CLI\"", "K7XYZ"},
    {"unknown_card_empty_type",
     [](TestService& service) {
       // An empty type gives the same boardTypeOf as a failure that has no board at all, so a
       // caller must look at the kind first.
       service.SetReply("status.device_info.slot[1].board_type", "");
       ReadInput("1.2");
     },
     Kind::kUnknownCard, "", "CommandFailureException: \"Could not read board name from CLI\"",
     ""},
    {"bad_name", [](TestService&) { ReadInput("x"); }, Kind::kBadName, "",
     "InvalidNameException: an input name is not SLOT.INPUT, or an output name is empty or not "
     "one line"},
    {"bad_input_state",
     [](TestService& service) {
       service.SetReply("status.sio1.input_2", "maybe (stuck)");
       ReadInput("1.2");
     },
     Kind::kBadInputState, "maybe (stuck)",
     "InvalidInputStateException: the input answered \"maybe (stuck)\", neither high nor low"},
    {"bad_state_word", [](TestService&) { SwitchOutput("relay1", "sideways"); },
     Kind::kBadStateWord, "",
     "InvalidOutputStateException: the state word is not open, close or toggle"},
    {"bad_recipient",
     [](TestService&) {
       VQTCliEmailMessageSender(EmailMessage("", "t", "s")).tryToSendEmailMessage();
     },
     Kind::kBadRecipient, "",
     "InvalidRecipientException: the message has no recipient, or one that is not one line"},
    // Not the library's: a host's own exceptions, whatever their type.
    {"standard_exception", [](TestService&) { throw std::runtime_error("x"); }, Kind::kOther, "",
     "std::exception: \"x\""},
    {"hosts_command_failure",
     [](TestService&) { throw CommandFailureException("Could not connect", ""); }, Kind::kOther, "",
     "CommandFailureException: \"Could not connect\""},
    // The kind comes from where the library threw, never from the words: a host's exception
    // worded as the library's failures are is still the host's.
    {"hosts_refusal_words",
     [](TestService&) {
       // The words between the brackets must not be taken for a device's answer: replyOf stays
       // empty here, although a refusal met by the library would give Error: locked.
       throw CommandFailureException("Sending Submit returned error(Error: locked)",
                                     "help.debug.output.submit");
     },
     Kind::kOther, "",
     "CommandFailureException: \"Sending Submit returned error(Error: locked)\" (command: "
     "\"help.debug.output.submit\")"},
    {"hosts_unknown_card_words",
     [](TestService&) { throw CommandFailureException("Could not read board name from CLI", ""); },
     Kind::kOther, "", "CommandFailureException: \"Could not read board name from CLI\""},
    {"hosts_unanswered_words",
     [](TestService&) {
       throw CommandFailureException(
           "No answer came from the CLI to [help.debug.output.submit]; nothing more was sent",
           "help.debug.output.submit");
     },
     Kind::kOther, "",
     "CommandFailureException: \"No answer came from the CLI to [help.debug.output.submit]; "
     "nothing more was sent\" (command: \"help.debug.output.submit\")"},
    {"anything", [](TestService&) { throw 7; }, Kind::kOther, "",
     "an exception of an unknown type"},
};

class CliFailureTest : public ::testing::TestWithParam<KindCase> {
 protected:
  // Declared before env_, which needs its path; destruction runs the other way round, so the
  // override ends before the service stops. GoogleTest builds a new fixture for each test, so
  // faults and replies set by one case do not reach the next.
  TestService service_{SampleDevice()};
  SocketPathOverride env_{service_.path()};
};

TEST_P(CliFailureTest, TellsTheKindAndTheDevicesAnswer) {
  const KindCase& c = GetParam();
  std::exception_ptr failure;
  // The failure is raised once and asked about twice: inside the handler without an argument,
  // meaning the exception being handled, and afterwards through the pointer, which keeps the
  // exception alive beyond the handler.
  try {
    c.raise(service_);
  } catch (...) {
    failure = std::current_exception();
    EXPECT_EQ(CliFailure::kindOf(), c.kind) << "asked from the catch clause";
    EXPECT_EQ(CliFailure::replyOf(), c.reply) << "asked from the catch clause";
    EXPECT_EQ(CliFailure::boardTypeOf(), c.board_type) << "asked from the catch clause";
  }
  // Stops a case that threw nothing. Otherwise the null pointer's answers, kOther with an empty
  // reply and board type, would pass the cases that expect a host's exception.
  ASSERT_TRUE(failure) << "nothing was thrown";
  EXPECT_EQ(CliFailure::kindOf(failure), c.kind);
  EXPECT_EQ(CliFailure::replyOf(failure), c.reply);
  EXPECT_EQ(CliFailure::boardTypeOf(failure), c.board_type);
}

TEST_P(CliFailureTest, TellsItInOneLine) {
  const KindCase& c = GetParam();
  std::exception_ptr failure;
  try {
    c.raise(service_);
  } catch (...) {
    failure = std::current_exception();
    EXPECT_EQ(CliFailure::lineOf(), c.line) << "asked from the catch clause";
  }
  ASSERT_TRUE(failure) << "nothing was thrown";
  EXPECT_EQ(CliFailure::lineOf(failure), c.line);
}

std::string CaseName(const ::testing::TestParamInfo<KindCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Failures, CliFailureTest, ::testing::ValuesIn(kCases), CaseName);

// A null pointer and a call outside a handler count as the same thing. kindOf answers kOther, as
// it does for a host's exception, so it is lineOf that tells the two apart.
TEST(CliFailureNoneTest, NoExceptionIsOfNoKind) {
  EXPECT_EQ(CliFailure::kindOf(), Kind::kOther) << "outside any catch clause";
  EXPECT_EQ(CliFailure::kindOf(std::exception_ptr()), Kind::kOther);
  EXPECT_EQ(CliFailure::replyOf(std::exception_ptr()), "");
  EXPECT_EQ(CliFailure::boardTypeOf(), "") << "outside any catch clause";
  EXPECT_EQ(CliFailure::boardTypeOf(std::exception_ptr()), "");
  EXPECT_EQ(CliFailure::lineOf(), "no exception") << "outside any catch clause";
  EXPECT_EQ(CliFailure::lineOf(std::exception_ptr()), "no exception");
}

// Whether `line` is well-formed UTF-8 holding no control character (C0, DEL, C1) and no line or
// paragraph separator; decoded here by code point, apart from how the library judges bytes.
::testing::AssertionResult OneQuietLine(const std::string& line) {
  for (std::size_t i = 0; i < line.size();) {
    const unsigned char lead = static_cast<unsigned char>(line[i]);
    // The lead byte's high bits give the length: 0 means 1 byte, 110 means 2, 1110 means 3, 11110
    // means 4. A continuation byte, or one from 0xF8 up, gives 0. For example 0xC3 >> 5 is 6,
    // hence 2.
    std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3
                                     : lead >> 3 == 0x1E ? 4 : 0;
    if (length == 0 || i + length > line.size()) {
      return ::testing::AssertionFailure() << "no character starts at byte " << i;
    }
    // The mask keeps the lead's payload: 0x1F for length 2, 0x0F for 3, 0x07 for 4. For the bytes
    // C3 A9 that is 3, and the loop makes it 3 << 6 | 0x29, which is 0xE9.
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(line[i + k]);
      if (next >> 6 != 0x2) return ::testing::AssertionFailure() << "cut character at " << i;
      code = code << 6 | (next & 0x3F);
    }
    // Indexed by length: the smallest code that needs that many bytes. C0 AF decodes to 0x2F,
    // below 0x80, and is refused as overlong; ED A0 80 gives 0xD800, a surrogate; F4 90 80 80
    // gives 0x110000, past the last code point.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return ::testing::AssertionFailure() << "ill-formed character at byte " << i;
    }
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029) {
      return ::testing::AssertionFailure() << "U+" << std::hex << code << " at byte " << i;
    }
    i += length;
  }
  return ::testing::AssertionSuccess();
}

// What the device or a host put into an exception stays on one line, quoted, and a field of
// megabytes shows its beginning and its length.
struct LineCase {
  const char* name;
  std::exception_ptr failure;
  std::string line;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CliFailureLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CliFailureLineTest, StaysOneLine) {
  const std::string line = CliFailure::lineOf(GetParam().failure);
  EXPECT_EQ(line, GetParam().line);
  // Holds the line to the rule itself, so that an expected text written down wrongly cannot let a
  // control character through.
  EXPECT_TRUE(OneQuietLine(line));
}

// 1,023 ASCII bytes, then a two-byte character that a cut at 1,024 bytes would split.
const std::string kSplitCharacter = std::string(1023, 'a') + "\xc3\xa9" + std::string(2000, 'b');

// A host's exception whose what() gives no text at all.
struct Speechless : std::exception {
  // lineOf has to test this pointer before using it as text, since building a std::string from
  // null is undefined. The null_what case expects fixed words in its place.
  const char* what() const noexcept override { return nullptr; }
};

std::string LineCaseName(const ::testing::TestParamInfo<LineCase>& param) {
  return param.param.name;
}

// The bound is 1,024 bytes of shown text, while the number in brackets is the field's full size.
// kSplitCharacter has 1023 + 2 + 2000 = 3025 bytes; its two-byte character would reach 1,025, so
// the cut falls at 1,023. In cut_between_escapes the control byte shows as four characters, 1021 +
// 4 = 1025, and is dropped whole. control_bytes passes the length 12 because its NUL would
// otherwise end the text. Literals are split before letters such as b, which would otherwise join
// the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Fields, CliFailureLineTest,
    ::testing::Values(
        LineCase{"control_bytes",
                 std::make_exception_ptr(
                     InvalidInputStateException(std::string("a\\b\"c\r\n\t\x01\x7f\0d", 12))),
                 "InvalidInputStateException: the input answered "
                 "\"a\\\\b\\\"c\\r\\n\\t\\x01\\x7f\\x00d\", neither high nor low"},
        LineCase{"quoted_fields",
                 std::make_exception_ptr(CommandFailureException("said \"no\"\n", "a\\b\rc")),
                 "CommandFailureException: \"said \\\"no\\\"\\n\" (command: \"a\\\\b\\rc\")"},
        // The command's own text cannot close its field and add another.
        LineCase{"forged_fields",
                 std::make_exception_ptr(CommandFailureException(
                     "x\" (command: \"y", "z\") (the reply outgrew 33554432 bytes)")),
                 "CommandFailureException: \"x\\\" (command: \\\"y\" (command: \"z\\\") (the "
                 "reply outgrew 33554432 bytes)\")"},
        LineCase{"empty_reply", std::make_exception_ptr(InvalidInputStateException()),
                 "InvalidInputStateException: the input answered \"\", neither high nor low"},
        LineCase{"long_reply",
                 std::make_exception_ptr(InvalidInputStateException(std::string(5000, 'x'))),
                 "InvalidInputStateException: the input answered \"" + std::string(1024, 'x') +
                     "\"... (5000 bytes), neither high nor low"},
        LineCase{"long_fields_cut_whole_characters",
                 std::make_exception_ptr(CommandFailureException(kSplitCharacter, kSplitCharacter)),
                 "CommandFailureException: \"" + std::string(1023, 'a') +
                     "\"... (3025 bytes) (command: \"" + std::string(1023, 'a') +
                     "\"... (3025 bytes))"},
        // The bound counts what is shown: 600 line feeds are 1,200 bytes escaped.
        LineCase{"escapes_count_toward_the_bound",
                 std::make_exception_ptr(InvalidInputStateException(std::string(600, '\n'))),
                 [] {
                   std::string shown;
                   // A line feed shows as two bytes, so 512 of the 600 fill the 1,024 exactly: the
                   // bound itself is still allowed.
                   for (int i = 0; i < 512; ++i) shown += "\\n";
                   return "InvalidInputStateException: the input answered \"" + shown +
                          "\"... (600 bytes), neither high nor low";
                 }()},
        // An escape that would pass the bound is left out whole, not cut.
        LineCase{"cut_between_escapes",
                 std::make_exception_ptr(
                     InvalidInputStateException(std::string(1021, 'a') + "\x01" + "b")),
                 "InvalidInputStateException: the input answered \"" + std::string(1021, 'a') +
                     "\"... (1023 bytes), neither high nor low"},
        LineCase{"separators_beyond_ascii",
                 std::make_exception_ptr(InvalidInputStateException(
                     "a\xc2\x85" "b\xe2\x80\xa8" "c\xe2\x80\xa9" "d\xc2\x9b" "e\xc2\x80"
                     "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80")),
                 "InvalidInputStateException: the input answered "
                 "\"a\\u0085b\\u2028c\\u2029d\\u009be\\u0080\xc2\xa0\xc3\xa9\xe2\x82\xac"
                 "\xf0\x9f\x98\x80\", neither high nor low"},
        LineCase{"bytes_that_are_not_utf8",
                 std::make_exception_ptr(CommandFailureException(
                     "\x80" "\xff" "\xc0\xaf" "\xed\xa0\x80" "\xf4\x90\x80\x80" "\xe2\x80" "a"
                     "\xc3",
                     "")),
                 "CommandFailureException: \"\\x80\\xff\\xc0\\xaf\\xed\\xa0\\x80"
                 "\\xf4\\x90\\x80\\x80\\xe2\\x80a\\xc3\""},
        LineCase{"standard_exception_what",
                 std::make_exception_ptr(std::runtime_error("out\nof order")),
                 "std::exception: \"out\\nof order\""},
        LineCase{"null_what", std::make_exception_ptr(Speechless()),
                 "std::exception: what() gives no text"}),
    LineCaseName);

// The text of one quoted field that starts at `line[at]` (its opening quote), unescaped, and
// where the line goes on after it; nullopt when the field is not closed or holds an escape of
// no known form.
std::optional<std::pair<std::string, std::size_t>> UnquotedField(const std::string& line,
                                                                  std::size_t at) {
  if (at >= line.size() || line[at] != '"') return std::nullopt;
  std::string text;
  const auto hex = [&line](std::size_t from, std::size_t digits) -> std::optional<unsigned> {
    if (from + digits > line.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t k = 0; k < digits; ++k) {
      const char c = line[from + k];
      const char* digit = std::strchr("0123456789abcdef", c);
      // strchr also finds the terminating NUL, which would pass as a digit of value 16, hence the
      // separate test.
      if (c == '\0' || digit == nullptr) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit - "0123456789abcdef");
    }
    return value;
  };
  for (std::size_t i = at + 1; i < line.size(); ++i) {
    // A quote reached here ends the field, because an escaped one is consumed together with its
    // backslash below.
    if (line[i] == '"') return std::make_pair(text, i + 1);
    if (line[i] != '\\') {
      text += line[i];
      continue;
    }
    if (++i == line.size()) return std::nullopt;
    switch (line[i]) {
      case '\\': case '"': text += line[i]; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 'x': {
        const auto byte = hex(i + 1, 2);
        if (!byte) return std::nullopt;
        // An x escape is one raw byte, not a code point, which is how bytes that are not UTF-8
        // survive the round trip.
        text += static_cast<char>(*byte);
        i += 2;
        break;
      }
      case 'u': {
        const auto code = hex(i + 1, 4);
        if (!code) return std::nullopt;
        // Writes the code as UTF-8: two bytes below 0x800, else three, the last one shared after
        // the branch. 0085 becomes C2 85, and 2028 becomes E2 80 A8.
        if (*code < 0x800) {
          text += static_cast<char>(0xC0 | *code >> 6);
        } else {
          text += static_cast<char>(0xE0 | *code >> 12);
          text += static_cast<char>(0x80 | (*code >> 6 & 0x3F));
        }
        text += static_cast<char>(0x80 | (*code & 0x3F));
        i += 4;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// Every text of up to three bytes drawn from the bytes that matter to the escaping (quote,
// backslash, controls, the leads and continuations of UTF-8, bytes never in it), as a message
// and as a command: the line has exactly the two fields, each reads back as the text it came
// from, and nothing in between or after belongs to the text.
TEST(CliFailureLineRoundTrip, EveryTextReadsBackFromItsOwnField) {
  // These are 24 bytes, which makes 1 + 24 + 576 + 13,824 = 14,425 texts.
  const std::string bytes =
      "\"\\\n\r\x01\x7f" "a) (\xc2\x85\x9f\xa0\xa8\xbf\xc0\xe0\xe2\xed\xf0\xf4\xf5\xff";
  std::vector<std::string> texts = {""};
  for (std::size_t length = 1; length <= 3; ++length) {
    std::vector<std::string> longer;
    for (const std::string& text : texts) {
      // Extends just the texts of the previous length; shorter ones had their turn and would come
      // out twice. The new texts wait in a second vector, since growing the first inside the loop
      // would invalidate the reference into it.
      if (text.size() + 1 != length) continue;
      for (const char byte : bytes) longer.push_back(text + byte);
    }
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  for (const std::string& text : texts) {
    // The added c keeps the command different from the message and non-empty, since an empty
    // command leaves its part out of the line. With at most four bytes the fields stay far below
    // the length bound, so nothing is cut.
    const std::string line = CliFailure::lineOf(
        std::make_exception_ptr(CommandFailureException(text, "c" + text)));
    const std::string opening = "CommandFailureException: ";
    ASSERT_EQ(line.compare(0, opening.size(), opening), 0) << line;
    const auto message = UnquotedField(line, opening.size());
    ASSERT_TRUE(message) << line;
    EXPECT_EQ(message->first, text) << line;
    const std::string between = " (command: ";
    ASSERT_EQ(line.compare(message->second, between.size(), between), 0) << line;
    const auto command = UnquotedField(line, message->second + between.size());
    ASSERT_TRUE(command) << line;
    EXPECT_EQ(command->first, "c" + text) << line;
    // After the command's closing quote a single bracket has to be left, so nothing of the text
    // can trail behind its field.
    EXPECT_EQ(line.substr(command->second), ")") << line;
    EXPECT_TRUE(OneQuietLine(line)) << line;
  }
}

// A broken exchange is still the CommandFailureException hosts catch, with its text and the
// errno that hosts reading it after the catch have been promised.
TEST(CliFailureBrokenTest, StaysTheDocumentedCommandFailure) {
  vqtsim::ServiceOptions options = SampleDevice();
  options.faults.flood_bytes = K7_CLI_MAX_READ_BYTES + 1;
  TestService service(options);
  SocketPathOverride env(service.path());
  VQTCliCommandSender sender;
  try {
    sender.tryToQueryCliCommand("x");
    ADD_FAILURE() << "query did not throw";
  } catch (CommandFailureException e) {  // by value, as a host may catch it
    // Copying into e must leave errno as the throw set it, and it is read before the string
    // comparisons, which could change it. A copy by value keeps just the base part if the thrown
    // type is a derived one, so kindOf() below is asked about the exception in flight and not
    // about e.
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(e.message, "Error queriing command [x]");
    EXPECT_EQ(e.command, "");
    EXPECT_EQ(CliFailure::kindOf(), Kind::kReplyTooLong) << "the exception as thrown";
  }
}

}  // namespace
