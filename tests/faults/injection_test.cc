// Injection: every host-facing text field of the device objects given CR, LF, NUL, the END
// marker lines and very long values, against a stand-in service that records every byte.
// Whatever the call does (complete or refuse), the service's transcript holds only lines that
// the call describes, each one-line field whole, and a body whole before its END marker.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/inputs.h>
#include <vqtcli/messaging.h>
#include <vqtcli/outputs.h>

#include "fuzz/host_lines.h"
#include "tests/support/service_process.h"
#include "tests/support/socket_path_override.h"

namespace {

using vqttest::ServiceProcess;

enum class Field { kOutputName, kInputName, kRecipients, kThird, kBody };
enum class Kind { kOutput, kInput, kEmail, kSms };

struct Case {
  std::string name;
  Kind kind;
  Field field;
  std::string value;
};

// Every field, each with every troublesome value.
std::vector<Case> Cases() {
  const std::vector<std::pair<const char*, std::string>> values = {
      {"cr", "a\rb"},
      {"lf", "a\nadministration.reset.reset"},
      {"crlf", "a\r\nhelp.debug.output.submit"},
      {"nul", std::string("a\0hidden", 8)},
      {"trailing_lf", "a\n"},
      {"mail_end_marker", "a\n-----END mail-----\nadministration.reset.reset"},
      {"sms_end_marker", "a\n-----END sms-----\r\nadministration.reset.reset"},
      {"marker_alone", "-----END mail-----"},
      {"long", std::string(100000, 'L')},
  };
  const std::vector<std::tuple<const char*, Kind, Field>> fields = {
      {"output_name", Kind::kOutput, Field::kOutputName},
      {"input_name", Kind::kInput, Field::kInputName},
      {"email_recipients", Kind::kEmail, Field::kRecipients},
      {"email_subject", Kind::kEmail, Field::kThird},
      {"email_body", Kind::kEmail, Field::kBody},
      {"sms_recipients", Kind::kSms, Field::kRecipients},
      {"sms_modem", Kind::kSms, Field::kThird},
      {"sms_body", Kind::kSms, Field::kBody},
  };
  std::vector<Case> cases;
  for (const auto& [field_name, kind, field] : fields) {
    for (const auto& [value_name, value] : values) {
      cases.push_back({std::string(field_name) + "_" + value_name, kind, field, value});
    }
  }
  return cases;
}

const std::vector<Case>& AllCases() {
  static const std::vector<Case> cases = Cases();
  return cases;
}

// The lines of all connections, without the empty line that learns each connection's prompt.
std::vector<std::string> SentLines(const ServiceProcess& service) {
  std::vector<std::string> lines;
  std::vector<int> seen;
  for (const auto& l : service.LineEvents()) {
    bool first = true;
    for (int c : seen) first = first && c != l.connection;
    if (first) {
      seen.push_back(l.connection);
      if (l.line.empty()) continue;
    }
    lines.push_back(l.line);
  }
  return lines;
}

class Injection : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Injection, TranscriptHoldsOnlyTheLinesTheCallDescribes) {
  const Case& c = AllCases()[GetParam()];
  // The device takes the messages; the output of the case's name, whatever it is, is accepted.
  const std::string name = (c.kind == Kind::kOutput ? "relay" : "1.2") + c.value;
  vqtsim::ServiceOptions options;
  options.replies = {{"status.device_info.slot[1].board_type", "K7SER"},
                     {"status.sio1.input_2", "high"},
                     {"help.debug.output.output=" + name, ""},
                     {"help.debug.output.change=open", ""},
                     {"help.debug.output.submit", ""}};
  ServiceProcess service(options);
  vqttest::SocketPathOverride env(service.path());
  bool complete = false;
  std::string why;
  if (c.kind == Kind::kOutput) {
    try {
      VQTCliOutputSetter setter(name);
      setter.tryToSetOutputState(OutputState("open"));
      complete = true;
    } catch (const InvalidNameException&) {
    } catch (const CommandFailureException&) {
    }
    ASSERT_TRUE(service.WaitForOpenConnections(0));
    why = vqtfuzz::CheckOutputLines(SentLines(service), name, "open", complete);
  } else if (c.kind == Kind::kInput) {
    try {
      VQTCliInputReader reader(name);
      reader.tryToReadInputState();
      complete = true;
    } catch (const InvalidNameException&) {
    } catch (const InvalidInputStateException&) {
    } catch (const CommandFailureException&) {
    }
    ASSERT_TRUE(service.WaitForOpenConnections(0));
    why = vqtfuzz::CheckInputLines(SentLines(service), name, complete);
    EXPECT_FALSE(complete) << "a name with " << c.value.size() << " bytes of junk was read";
  } else {
    std::string recipients = "ops@example.com;desk@example.com";
    std::string third = c.kind == Kind::kEmail ? "alarm" : "modem1";
    std::string body = "line one\nline two";
    if (c.field == Field::kRecipients) recipients += c.value;
    if (c.field == Field::kThird) third += c.value;
    if (c.field == Field::kBody) body += c.value;
    try {
      if (c.kind == Kind::kEmail) {
        VQTCliEmailMessageSender sender(EmailMessage(recipients, body, third));
        sender.tryToSendEmailMessage();
      } else {
        VQTCliSMSMessageSender sender(SMSMessage(recipients, body, third));
        sender.tryToSendSMSMessage();
      }
      complete = true;
    } catch (const InvalidRecipientException&) {
    } catch (const CommandFailureException&) {
    }
    // Every line the objects wrote is in the transcript once their connections have ended.
    ASSERT_TRUE(service.WaitForOpenConnections(0));
    why = vqtfuzz::CheckMessageLines(
        SentLines(service), c.kind == Kind::kEmail ? vqtfuzz::kEmailTexts : vqtfuzz::kSmsTexts,
        recipients, third, body, complete);
  }
  std::string seen;
  for (const std::string& line : SentLines(service)) seen += "\n  " + line.substr(0, 80);
  EXPECT_EQ(why, "") << (complete ? "the call completed" : "the call refused")
                     << "; the service read:" << seen;
}

INSTANTIATE_TEST_SUITE_P(Fields, Injection, ::testing::Range<std::size_t>(0, AllCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& param) {
                           return AllCases()[param.param].name;
                         });

}  // namespace
