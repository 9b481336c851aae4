// The records: which constructor argument lands in which field.
#include <gtest/gtest.h>
#include <vqtcli/messaging.h>

namespace {

TEST(MessageTest, ThreeTextConstructorsTakeRecipientsBodyThird) {
  const EmailMessage email("r", "body", "subj");
  EXPECT_EQ(email.recipients, "r");
  EXPECT_EQ(email.text, "body");
  EXPECT_EQ(email.subject, "subj");
  const SMSMessage sms("r", "body", "modem");
  EXPECT_EQ(sms.recipients, "r");
  EXPECT_EQ(sms.text, "body");
  EXPECT_EQ(sms.modem, "modem");
  // The base record takes the body first, the reverse of the two derived ones. All arguments are
  // text, so a swapped pair would still compile.
  const Message base("body", "r");
  EXPECT_EQ(base.text, "body");
  EXPECT_EQ(base.recipients, "r");
}

TEST(MessageTest, DefaultRecordsAreEmpty) {
  const EmailMessage email;
  const SMSMessage sms;
  // The joined text is empty only if all three fields are, so one comparison checks the whole
  // record.
  EXPECT_EQ(email.recipients + email.text + email.subject, "");
  EXPECT_EQ(sms.recipients + sms.text + sms.modem, "");
}

}  // namespace
