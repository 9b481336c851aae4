// CliFailure against the stand-in service: every way the library fails, raised for real through
// the public objects, is told by its kind (and, where it carries one, the device's answer),
// from the catch clause and from an exception_ptr alike.
#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <vqtcli/vqtcli.h>

#include "sim/test_service.h"

namespace {

using Kind = CliFailure::Kind;
using vqtsim::Faults;
using vqtsim::ScopedSocketPath;
using vqtsim::TestService;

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
  std::string reply;  // what replyOf gives
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

void SwitchOutput(const std::string& name, const std::string& word) {
  VQTCliOutputSetter setter(name);
  setter.tryToSetOutputState(OutputState(word));
}

void ReadInput(const std::string& name) { VQTCliInputReader(name).tryToReadInputState(); }

const KindCase kCases[] = {
    {"unreachable",
     [](TestService&) {
       ScopedSocketPath nowhere("/nonexistent/cli.socket");
       VQTCliCommandSender sender;
     },
     Kind::kUnreachable, ""},
    {"not_connected",
     [](TestService&) {
       VQTCliCommandSender sender;
       sender.setConnectionError();
       sender.tryToQueryCliCommand("x");
     },
     Kind::kNotConnected, ""},
    {"broken",
     [](TestService&) {
       // The service goes away under a connected sender: its reconnect before the command fails.
       auto going = std::make_unique<TestService>();
       ScopedSocketPath there(going->path());
       VQTCliCommandSender sender;
       going.reset();
       sender.tryToQueryCliCommand("x");
     },
     Kind::kBroken, ""},
    {"reply_too_long",
     [](TestService& service) {
       Faults flood;
       flood.flood_bytes = K7_CLI_MAX_READ_BYTES + 1;
       service.SetFaults(flood);
       VQTCliCommandSender().tryToSendCliCommand("x");
     },
     Kind::kReplyTooLong, ""},
    {"unanswered",
     [](TestService& service) {
       service.SetFaults(ClosingAfter(2));  // the prompt's empty line, then the name unanswered
       SwitchOutput("relay1", "close");
     },
     Kind::kUnanswered, ""},
    {"refused_name",
     [](TestService& service) {
       // Brackets in the reply are part of it.
       service.SetReply("help.debug.output.output=relay9", "Error (no such output): relay9)");
       SwitchOutput("relay9", "open");
     },
     Kind::kRefused, "Error (no such output): relay9)"},
    {"refused_submit",
     [](TestService& service) {
       service.SetReply("help.debug.output.submit", "Error: locked\nby the panel");
       SwitchOutput("relay1", "toggle");
     },
     Kind::kRefused, "Error: locked\nby the panel"},
    {"body_not_sent",
     [](TestService&) {
       VQTCliEmailMessageSender(EmailMessage("a", "x\n-----END mail-----\ny", "s"))
           .tryToSendEmailMessage();
     },
     Kind::kNotSent, ""},
    {"field_not_sent",
     [](TestService&) {
       VQTCliSMSMessageSender(SMSMessage("a", "t", "1\r")).tryToSendSMSMessage();
     },
     Kind::kNotSent, ""},
    {"unknown_card", [](TestService&) { ReadInput("4.1"); }, Kind::kUnknownCard, ""},
    {"bad_name", [](TestService&) { ReadInput("x"); }, Kind::kBadName, ""},
    {"bad_input_state",
     [](TestService& service) {
       service.SetReply("status.sio1.input_2", "maybe (stuck)");
       ReadInput("1.2");
     },
     Kind::kBadInputState, "maybe (stuck)"},
    {"bad_state_word", [](TestService&) { SwitchOutput("relay1", "sideways"); },
     Kind::kBadStateWord, ""},
    {"bad_recipient",
     [](TestService&) {
       VQTCliEmailMessageSender(EmailMessage("", "t", "s")).tryToSendEmailMessage();
     },
     Kind::kBadRecipient, ""},
    // Not the library's: a host's own exceptions, whatever their type.
    {"standard_exception", [](TestService&) { throw std::runtime_error("x"); }, Kind::kOther, ""},
    {"hosts_command_failure",
     [](TestService&) { throw CommandFailureException("Could not connect", ""); }, Kind::kOther,
     ""},
    {"anything", [](TestService&) { throw 7; }, Kind::kOther, ""},
};

class CliFailureTest : public ::testing::TestWithParam<KindCase> {
 protected:
  TestService service_{SampleDevice()};
  ScopedSocketPath env_{service_.path()};
};

TEST_P(CliFailureTest, TellsTheKindAndTheDevicesAnswer) {
  const KindCase& c = GetParam();
  std::exception_ptr failure;
  try {
    c.raise(service_);
  } catch (...) {
    failure = std::current_exception();
    EXPECT_EQ(CliFailure::kindOf(), c.kind) << "asked from the catch clause";
    EXPECT_EQ(CliFailure::replyOf(), c.reply) << "asked from the catch clause";
  }
  ASSERT_TRUE(failure) << "nothing was thrown";
  EXPECT_EQ(CliFailure::kindOf(failure), c.kind);
  EXPECT_EQ(CliFailure::replyOf(failure), c.reply);
}

std::string CaseName(const ::testing::TestParamInfo<KindCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Failures, CliFailureTest, ::testing::ValuesIn(kCases), CaseName);

TEST(CliFailureNoneTest, NoExceptionIsOfNoKind) {
  EXPECT_EQ(CliFailure::kindOf(), Kind::kOther) << "outside any catch clause";
  EXPECT_EQ(CliFailure::kindOf(std::exception_ptr()), Kind::kOther);
  EXPECT_EQ(CliFailure::replyOf(std::exception_ptr()), "");
}

// A broken exchange is still the CommandFailureException hosts catch, with its text and the
// errno that hosts reading it after the catch have been promised.
TEST(CliFailureBrokenTest, StaysTheDocumentedCommandFailure) {
  vqtsim::ServiceOptions options = SampleDevice();
  options.faults.flood_bytes = K7_CLI_MAX_READ_BYTES + 1;
  TestService service(options);
  ScopedSocketPath env(service.path());
  VQTCliCommandSender sender;
  try {
    sender.tryToQueryCliCommand("x");
    ADD_FAILURE() << "query did not throw";
  } catch (CommandFailureException e) {  // by value, as a host may catch it
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(e.message, "Error queriing command [x]");
    EXPECT_EQ(e.command, "");
    EXPECT_EQ(CliFailure::kindOf(), Kind::kReplyTooLong) << "the exception as thrown";
  }
}

}  // namespace
