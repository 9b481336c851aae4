// The e-mail sender against the stand-in service.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/messaging.h>

#include "tests/messaging/message_sender_cases.h"
#include "tests/support/service_fixture.h"

namespace {

// Runs the shared sender cases for e-mail and adds one test with the ten lines written out in
// full. The traits supply the e-mail texts and forward to the sender's own methods, so the shared
// cases can build the expected lines and compare them with what the service saw.
struct EmailTraits {
  using Sender = VQTCliEmailMessageSender;
  using Record = EmailMessage;
  static constexpr const char* kKind = "email";
  static std::string Third(const vqtsim::OutboxMessage& sent) { return sent.subject; }
  static constexpr const char* kRecipientLine = "help.debug.email.recipient=";
  static constexpr const char* kThirdLine = "help.debug.email.subject=";
  // Ends without a line break, so the body starts on this same line: "T" goes out as
  // "...-----BEGIN mail-----T".
  static constexpr const char* kTextLine = "help.debug.email.text=-----BEGIN mail-----";
  static constexpr const char* kEndMarker = "-----END mail-----";
  static constexpr const char* kSubmitLine = "help.debug.email.submit";
  static void Set(Sender& sender, Record message) { sender.setMessage(std::move(message)); }
  static void Send(Sender& sender) { sender.tryToSendEmailMessage(); }
  static void SendSingle(Sender& sender, Record message) {
    sender.sendSingleEmail(std::move(message));
  }
};

}  // namespace

namespace vqttest {
// Has to stand in the namespace that declares MessageSenderTest, since the macro uses names
// generated there.
INSTANTIATE_TYPED_TEST_SUITE_P(Email, MessageSenderTest, EmailTraits);
}  // namespace vqttest

namespace {

class EmailSenderTest : public vqttest::ServiceFixture {};

TEST_F(EmailSenderTest, TwoRecipientsGiveTenLinesInOrder) {
  EmailMessageSender* sender = new VQTCliEmailMessageSender(EmailMessage("a;b", "T", "S"));
  // Drops the empty line sent while connecting, so that only the message lines are compared.
  service().ClearEvents();
  sender->tryToSendEmailMessage();
  EXPECT_EQ(service().Lines(),
            (std::vector<std::string>{"help.debug.email.recipient=a", "help.debug.email.subject=S",
                                      "help.debug.email.text=-----BEGIN mail-----T",
                                      "-----END mail-----", "help.debug.email.submit",
                                      "help.debug.email.recipient=b", "help.debug.email.subject=S",
                                      "help.debug.email.text=-----BEGIN mail-----T",
                                      "-----END mail-----", "help.debug.email.submit"}));
  // Deleting through the base pointer must still run the derived destructor, or the connection
  // would stay open and the wait below would fail.
  delete sender;
  EXPECT_TRUE(service().WaitForOpenConnections(0));
}

}  // namespace
