// The recipient list rule, on the stored message of both product layers and on its own.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/messaging.h>

namespace {

// The product layers hold no connection; these make them instantiable to read their rule.
class EmailRecipients : public VQTEmailMessageSender {
 public:
  // The e-mail message arrives through the base constructor and the SMS message below through the
  // setter, so both ways of storing one are covered.
  explicit EmailRecipients(const std::string& recipients)
      : VQTEmailMessageSender(EmailMessage(recipients, "T", "S")) {}
  // Does nothing; it overrides the pure virtual send so that the class can be created.
  void tryToSendEmailMessage() override {}
};

class SmsRecipients : public VQTSMSMessageSender {
 public:
  explicit SmsRecipients(const std::string& recipients) {
    setSMSMessage(SMSMessage(recipients, "T", "M"));
  }
  void tryToSendSMSMessage() override {}
};

struct RecipientCase {
  std::string recipients;
  // An empty list can stand for the exception because no accepted input gives an empty result:
  // even ";" yields one recipient.
  std::vector<std::string> list;  // empty: InvalidRecipientException
  // Names the case by its input text in the test list.
  friend void PrintTo(const RecipientCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.recipients);
  }
};

class RecipientsTest : public ::testing::TestWithParam<RecipientCase> {};

TEST_P(RecipientsTest, SplitsAtSemicolonUntrimmed) {
  const RecipientCase& c = GetParam();
  EmailRecipients email(c.recipients);
  SmsRecipients sms(c.recipients);
  if (c.list.empty()) {
    EXPECT_THROW(email.getRecipients(), InvalidRecipientException);
    EXPECT_THROW(sms.getRecipients(), InvalidRecipientException);
    // The free function must refuse the same inputs as the two stored messages, which keeps the
    // three in step.
    EXPECT_THROW(splitRecipients(c.recipients), InvalidRecipientException);
  } else {
    EXPECT_EQ(email.getRecipients(), c.list);
    EXPECT_EQ(sms.getRecipients(), c.list);
    EXPECT_EQ(splitRecipients(c.recipients), c.list) << "the free function keeps the rule";
    // A second call on the same object, which would differ if the first had used up or altered the
    // stored text.
    EXPECT_EQ(email.getRecipients(), c.list) << "the stored message stays as it was";
  }
}

// Each semicolon ends a piece, and text after the last one counts only if it is not empty. So "a;"
// gives just "a", ";;" gives two empty recipients, and "" gives none and throws. Spaces, commas,
// duplicates and line breaks pass through; splitting does not judge the characters in a piece.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecipientsTest,
    ::testing::Values(RecipientCase{"", {}}, RecipientCase{"a", {"a"}},
                      RecipientCase{"a;b", {"a", "b"}}, RecipientCase{"a;;b", {"a", "", "b"}},
                      RecipientCase{";a", {"", "a"}}, RecipientCase{"a;", {"a"}},
                      RecipientCase{";", {""}}, RecipientCase{";;", {"", ""}},
                      RecipientCase{" a ; b", {" a ", " b"}}, RecipientCase{"a,b", {"a,b"}},
                      RecipientCase{"a;a", {"a", "a"}}, RecipientCase{"a\nb;c", {"a\nb", "c"}}));

TEST(RecipientsTest, DefaultMessageHasNoRecipientAndChecksAcceptIt) {
  class DefaultEmail : public VQTEmailMessageSender {
    void tryToSendEmailMessage() override {}
  } email;
  class DefaultSms : public VQTSMSMessageSender {
    void tryToSendSMSMessage() override {}
  } sms;
  EXPECT_THROW(email.getRecipients(), InvalidRecipientException);
  EXPECT_THROW(sms.getRecipients(), InvalidRecipientException);
  // The message checks and the recipient list are separate: a message without recipients passes
  // the check and throws only when its list is asked for.
  EXPECT_NO_THROW(email.checkEmailMessage());
  EXPECT_NO_THROW(sms.checkSMSMessage());
}

}  // namespace
