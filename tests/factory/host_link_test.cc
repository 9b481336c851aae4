// A host's view: only the umbrella header, linked against the shared library, so that what
// the library hides (visibility, version script) cannot be what a host needs: the factory's
// classes, their type information for dynamic_cast, and the exceptions caught by type.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <vqtcli/vqtcli.h>

#include "tests/support/socket_path_override.h"
#include "tests/support/test_service.h"

namespace {

TEST(HostLinkTest, FactoryObjectsAndExceptionsCrossTheLibraryBoundary) {
  vqttest::TestService service;
  vqttest::SocketPathOverride socket(service.path());
  service.SetReply("help.debug.output.output=", "");
  service.SetReply("help.debug.output.output=lamp", "no such output");

  VQTCliFactory factory;
  std::unique_ptr<InputReader> reader(factory.getInputControl());
  std::unique_ptr<OutputSetter> setter(factory.getOutputSetter());
  std::unique_ptr<EmailMessageSender> email(factory.getEmailMessageSender());
  ASSERT_NE(dynamic_cast<VQTCliInputReader*>(reader.get()), nullptr);
  ASSERT_NE(dynamic_cast<VQTCliOutputSetter*>(setter.get()), nullptr);
  ASSERT_NE(dynamic_cast<VQTCliEmailMessageSender*>(email.get()), nullptr);

  EXPECT_THROW(reader->tryToReadInputState(), InvalidNameException);
  EXPECT_THROW(email->tryToSendEmailMessage(), InvalidRecipientException);
  EXPECT_THROW(setter->tryToSetOutputState(OutputState("up")), InvalidOutputStateException);
  setter->setOutputName("lamp");
  try {
    setter->tryToSetOutputState(OutputState("open"));
    FAIL() << "a refused name passed";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.message, "Sending Outputname returned error(no such output)");
  }
}

TEST(HostLinkTest, UnreachableServiceGivesNullAndConstructorsThrowByType) {
  vqttest::SocketPathOverride absent("/nonexistent-vqtcli-test/cli.socket");
  VQTCliFactory factory;
  EXPECT_EQ(factory.getRebooter(), nullptr);
  EXPECT_THROW(VQTCliCliCommander(), InitialisationFailureException);
}

}  // namespace
