// The SMS sender against the stand-in service.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/messaging.h>

#include "tests/messaging/message_sender_cases.h"
#include "tests/support/service_fixture.h"

namespace {

// Supplies the names the shared cases use through TypeParam. The protocol lines are written out
// here as literals, so a change in the sender's wording shows up as a failed comparison.
struct SmsTraits {
  using Sender = VQTCliSMSMessageSender;
  using Record = SMSMessage;
  static constexpr const char* kKind = "sms";
  static std::string Third(const vqtsim::OutboxMessage& sent) { return sent.modem; }
  static constexpr const char* kRecipientLine = "help.debug.sms.recipient=";
  static constexpr const char* kThirdLine = "help.debug.sms.modem=";
  // The begin marker is part of the prefix and the body follows it without a break: body "T" is
  // sent as "help.debug.sms.text=-----BEGIN sms-----T".
  static constexpr const char* kTextLine = "help.debug.sms.text=-----BEGIN sms-----";
  static constexpr const char* kEndMarker = "-----END sms-----";
  static constexpr const char* kSubmitLine = "help.debug.sms.submit";
  // The record is taken by value and moved on, so the caller's copy stays usable.
  static void Set(Sender& sender, Record message) { sender.setSMSMessage(std::move(message)); }
  static void Send(Sender& sender) { sender.tryToSendSMSMessage(); }
  static void SendSingle(Sender& sender, Record message) {
    sender.sendSingleSMS(std::move(message));
  }
};

}  // namespace

namespace vqttest {
INSTANTIATE_TYPED_TEST_SUITE_P(Sms, MessageSenderTest, SmsTraits);
}  // namespace vqttest

namespace {

class SmsSenderTest : public vqttest::ServiceFixture {};

TEST_F(SmsSenderTest, TwoRecipientsGiveTenLinesInOrderBothWithTheModem) {
  // Held through the interface, so both the send and the later delete go through the base type.
  SMSMessageSender* sender = new VQTCliSMSMessageSender(SMSMessage("a;b", "T", "M"));
  // Removes what opening the connection recorded, leaving the message lines alone to compare.
  service().ClearEvents();
  sender->tryToSendSMSMessage();
  // Two recipients at five lines each give ten. The modem line is repeated for "b" rather than
  // carried over from the first message.
  EXPECT_EQ(service().Lines(),
            (std::vector<std::string>{"help.debug.sms.recipient=a", "help.debug.sms.modem=M",
                                      "help.debug.sms.text=-----BEGIN sms-----T",
                                      "-----END sms-----", "help.debug.sms.submit",
                                      "help.debug.sms.recipient=b", "help.debug.sms.modem=M",
                                      "help.debug.sms.text=-----BEGIN sms-----T",
                                      "-----END sms-----", "help.debug.sms.submit"}));
  // Deleting through the base pointer must run the concrete destructor, which is what closes the
  // connection that the next line waits for.
  delete sender;
  EXPECT_TRUE(service().WaitForOpenConnections(0));
}

}  // namespace
