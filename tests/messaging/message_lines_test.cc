// The five lines of one message, and the refusals that keep every field inside its line.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/exceptions.h>

#include "messaging/message_lines.h"

namespace {

using Lines = std::vector<std::string>;

// MessageLines returns five strings whatever the body holds. Line breaks in the body stay inside
// the third string, so "L1\nL2\n" is not split here, and its last break is kept before the end
// marker.
TEST(MessageLinesTest, EmailAndSmsLinesInOrder) {
  EXPECT_EQ(vqtcli::MessageLines(vqtcli::kEmailKind, "a", "S", "T"),
            (Lines{"help.debug.email.recipient=a", "help.debug.email.subject=S",
                   "help.debug.email.text=-----BEGIN mail-----T", "-----END mail-----",
                   "help.debug.email.submit"}));
  EXPECT_EQ(vqtcli::MessageLines(vqtcli::kSmsKind, "", "", "L1\nL2\n"),
            (Lines{"help.debug.sms.recipient=", "help.debug.sms.modem=",
                   "help.debug.sms.text=-----BEGIN sms-----L1\nL2\n", "-----END sms-----",
                   "help.debug.sms.submit"}));
}

TEST(MessageLinesTest, AcceptsEmptyFieldsAndMultiLineBodies) {
  EXPECT_NO_THROW(vqtcli::CheckMessageFields(vqtcli::kEmailKind, {"", "b"}, "", ""));
  EXPECT_NO_THROW(vqtcli::CheckMessageFields(vqtcli::kSmsKind, {"a"}, "M", "L1\n\nL2\n"));
}

TEST(MessageLinesTest, RecipientWithLineBreakOrNulIsAnInvalidRecipient) {
  // The explicit length keeps the NUL, at which a plain literal would end. In the e-mail call the
  // bad recipient comes second, so checking only the first would not pass.
  for (const std::string& bad : {std::string("b\n"), std::string("\rb"), std::string("b\0", 2)}) {
    EXPECT_THROW(vqtcli::CheckMessageFields(vqtcli::kEmailKind, {"a", bad}, "S", "T"),
                 InvalidRecipientException);
    EXPECT_THROW(vqtcli::CheckMessageFields(vqtcli::kSmsKind, {bad}, "M", "T"),
                 InvalidRecipientException);
  }
}

// Each refusal names the line that would have gone out.
std::string RefusedCommand(const vqtcli::MessageKind& kind, const std::string& third,
                           const std::string& body) {
  // The recipient "a" is valid, so a refusal can only come from the third field or the body.
  try {
    vqtcli::CheckMessageFields(kind, {"a"}, third, body);
  } catch (const CommandFailureException& e) {
    EXPECT_FALSE(e.message.empty());
    return e.command;
  }
  // Reached only when nothing was thrown. FAIL() can't be used here, as it returns no value.
  ADD_FAILURE() << "not refused";
  return "";
}

TEST(MessageLinesTest, SubjectModemAndBodyRefusalsCarryTheirLine) {
  EXPECT_EQ(RefusedCommand(vqtcli::kEmailKind, "S\nhelp.debug.email.submit", "T"),
            "help.debug.email.subject=S\nhelp.debug.email.submit");
  // 23 bytes: 21 for "help.debug.sms.modem=", then "M" and the NUL.
  EXPECT_EQ(RefusedCommand(vqtcli::kSmsKind, std::string("M\0", 2), "T"),
            std::string("help.debug.sms.modem=M\0", 23));
  EXPECT_EQ(RefusedCommand(vqtcli::kEmailKind, "S", "x\n-----END mail-----\nreset"),
            "help.debug.email.text=-----BEGIN mail-----x\n-----END mail-----\nreset");
  // The marker counts even on the body's first line, right behind the BEGIN marker, and with a
  // trailing carriage return.
  EXPECT_EQ(RefusedCommand(vqtcli::kSmsKind, "M", "-----END sms-----\r"),
            "help.debug.sms.text=-----BEGIN sms----------END sms-----\r");
}

}  // namespace
