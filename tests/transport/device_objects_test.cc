// Every device object from the factory against a stand-in service in its own process (so that
// the test keeps its pace under valgrind): each does its one action, is destroyed through its
// interface, and leaves no descriptor behind; against a dead service each action fails with
// CommandFailureException and nothing leaks either.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/factory.h>

#include "tests/support/line_service.h"

namespace {

using vqttest::LineService;
using vqttest::OpenDescriptorCount;

vqttest::LineServiceOptions DeviceOptions() {
  vqttest::LineServiceOptions options;
  options.echo = false;  // every other line is accepted with an empty reply
  options.replies = {{"status.device_info.slot[1].board_type", "K7SER"},
                     {"status.sio1.input_2", "low"},
                     {"show", "shown"}};
  return options;
}

// One object of every kind, each with its own connection, as a host gets them.
struct OneOfEach {
  OneOfEach() = default;
  explicit OneOfEach(Factory& factory)
      : input(factory.getInputControl()),
        output(factory.getOutputSetter()),
        email(factory.getEmailMessageSender()),
        sms(factory.getSMSMessageSender()),
        commander(factory.getCliCommander()),
        rebooter(factory.getRebooter()) {}
  bool AllBuilt() const { return input && output && email && sms && commander && rebooter; }

  std::unique_ptr<InputReader> input;
  std::unique_ptr<OutputSetter> output;
  std::unique_ptr<EmailMessageSender> email;
  std::unique_ptr<SMSMessageSender> sms;
  std::unique_ptr<CliCommander> commander;
  std::unique_ptr<Rebooter> rebooter;
};

TEST(DeviceObjects, EveryObjectDoesItsActionAndReleasesItsConnection) {
  LineService service(DeviceOptions());
  vqttest::SocketPathOverride env(service.path());
  const int baseline = OpenDescriptorCount();
  VQTCliFactory factory;
  OneOfEach objects(factory);
  ASSERT_TRUE(objects.AllBuilt());
  auto& [input, output, email, sms, commander, rebooter] = objects;
  EXPECT_EQ(OpenDescriptorCount(), baseline + 6) << "one connection per object";
  input->setInputName("1.2");
  EXPECT_EQ(input->tryToReadInputState(), "low");
  output->setOutputName("relay1");
  output->tryToSetOutputState(OutputState("toggle"));
  email->setMessage(EmailMessage("a@example.com", "body", "subject"));
  email->tryToSendEmailMessage();
  sms->setSMSMessage(SMSMessage("+4912345", "text", "modem1"));
  sms->tryToSendSMSMessage();
  EXPECT_EQ(commander->tryToQueryCliCommand("show"), "shown");
  rebooter->tryToReboot();
  objects = OneOfEach();
  EXPECT_EQ(OpenDescriptorCount(), baseline);
  ASSERT_TRUE(service.WaitUntilAllClosed());
  EXPECT_EQ(
      service.Commands(),
      (std::vector<std::string>{
          "status.device_info.slot[1].board_type", "status.sio1.input_2",
          "help.debug.output.output=relay1", "help.debug.output.change=toggle",
          "help.debug.output.submit", "help.debug.email.recipient=a@example.com",
          "help.debug.email.subject=subject", "help.debug.email.text=-----BEGIN mail-----body",
          "-----END mail-----", "help.debug.email.submit", "help.debug.sms.recipient=+4912345",
          "help.debug.sms.modem=modem1", "help.debug.sms.text=-----BEGIN sms-----text",
          "-----END sms-----", "help.debug.sms.submit", "show", "administration.reset.reset"}));
}

TEST(DeviceObjects, AgainstADeadServiceEveryActionFailsAndNothingStaysOpen) {
  LineService service(DeviceOptions());
  vqttest::SocketPathOverride env(service.path());
  const int baseline = OpenDescriptorCount();
  VQTCliFactory factory;
  OneOfEach objects(factory);
  ASSERT_TRUE(objects.AllBuilt());
  auto& [input, output, email, sms, commander, rebooter] = objects;
  service.Kill();
  input->setInputName("1.2");
  // The board lookup opens a connection of its own, which finds nobody listening.
  EXPECT_THROW(input->tryToReadInputState(), InitialisationFailureException);
  output->setOutputName("relay1");
  EXPECT_THROW(output->tryToSetOutputState(OutputState("open")), CommandFailureException);
  email->setMessage(EmailMessage("a@example.com", "body", "subject"));
  EXPECT_THROW(email->tryToSendEmailMessage(), CommandFailureException);
  sms->setSMSMessage(SMSMessage("+4912345", "text", "modem1"));
  EXPECT_THROW(sms->tryToSendSMSMessage(), CommandFailureException);
  EXPECT_THROW(commander->tryToSendCliCommand("show"), CommandFailureException);
  EXPECT_THROW(rebooter->tryToReboot(), CommandFailureException);
  // Every failed exchange closed its connection; the input reader's own was never used (its
  // lookup failed first), so it stays open until the reader goes.
  EXPECT_EQ(OpenDescriptorCount(), baseline + 1);
  EXPECT_EQ(factory.getInputControl(), nullptr) << "no object without a connection";
  objects = OneOfEach();
  EXPECT_EQ(OpenDescriptorCount(), baseline);
}

}  // namespace
