// Every device object from the factory against a stand-in service in its own process (so that
// the test keeps its pace under valgrind): each does its one action, is destroyed through its
// interface, and leaves no descriptor behind; against a dead service each action fails with
// CommandFailureException and nothing leaks either.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/factory.h>

#include "tests/support/one_of_each.h"
#include "tests/support/open_fds.h"
#include "tests/support/service_process.h"
#include "tests/support/socket_path_override.h"

namespace {

using vqttest::OpenDescriptorCount;

// The device behind the service: a serial card in slot 1 with its input 2 low, an output.
vqtsim::ServiceOptions Device() {
  vqtsim::ServiceOptions options;
  options.device.cards = {{1, "K7SER"}};
  options.device.inputs = {{{1, 2}, "low"}};
  options.device.outputs = {{"relay1", "open"}};
  options.replies = {{"show", "shown"}};
  return options;
}

// One object of every kind from a factory, against the service, counted from before the
// factory was made.
class DeviceObjects : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(objects_.AllBuilt()); }

  vqttest::ServiceProcess service_{Device()};
  vqttest::SocketPathOverride env_{service_.path()};
  const int baseline_ = OpenDescriptorCount();
  VQTCliFactory factory_;
  vqttest::OneOfEach objects_{factory_};
};

TEST_F(DeviceObjects, EveryObjectDoesItsActionAndReleasesItsConnection) {
  auto& [input, output, email, sms, commander, rebooter] = objects_;
  EXPECT_EQ(OpenDescriptorCount(), baseline_ + 6) << "one connection per object";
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
  objects_ = vqttest::OneOfEach();
  EXPECT_EQ(OpenDescriptorCount(), baseline_);
  ASSERT_TRUE(service_.WaitForOpenConnections(0));
  EXPECT_EQ(
      service_.Commands(),
      (std::vector<std::string>{
          "status.device_info.slot[1].board_type", "status.sio1.input_2",
          "help.debug.output.output=relay1", "help.debug.output.change=toggle",
          "help.debug.output.submit", "help.debug.email.recipient=a@example.com",
          "help.debug.email.subject=subject", "help.debug.email.text=-----BEGIN mail-----body",
          "-----END mail-----", "help.debug.email.submit", "help.debug.sms.recipient=+4912345",
          "help.debug.sms.modem=modem1", "help.debug.sms.text=-----BEGIN sms-----text",
          "-----END sms-----", "help.debug.sms.submit", "show", "administration.reset.reset"}));
}

TEST_F(DeviceObjects, AgainstADeadServiceEveryActionFailsAndNothingStaysOpen) {
  auto& [input, output, email, sms, commander, rebooter] = objects_;
  service_.Kill();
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
  EXPECT_EQ(OpenDescriptorCount(), baseline_ + 1);
  EXPECT_EQ(factory_.getInputControl(), nullptr) << "no object without a connection";
  objects_ = vqttest::OneOfEach();
  EXPECT_EQ(OpenDescriptorCount(), baseline_);
}

}  // namespace
