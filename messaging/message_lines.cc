/*
 * Turns a message into the CLI lines that submit it, and refuses fields that would break their
 * structure. Email and SMS share both functions: a MessageKind supplies the prefixes and markers,
 * and decides whether the third field is a subject or a modem. The check has to come before the
 * lines are sent, because building them joins the texts as they are.
 */
#include "messaging/message_lines.h"

#include <vqtcli/exceptions.h>

#include "cli/library_failure.h"

#include "messaging/body_check.h"
#include "util/one_line_field.h"

namespace vqtcli {

const MessageKind kEmailKind = {"help.debug.email.recipient=", "help.debug.email.subject=",
                                "help.debug.email.text=-----BEGIN mail-----", "-----END mail-----",
                                "help.debug.email.submit"};

const MessageKind kSmsKind = {
    "help.debug.sms.recipient=", "help.debug.sms.modem=", "help.debug.sms.text=-----BEGIN sms-----",
    "-----END sms-----", "help.debug.sms.submit"};

std::vector<std::string> MessageLines(const MessageKind& kind, const std::string& recipient,
                                      const std::string& third, const std::string& body) {
  // The body follows the BEGIN marker without a line break: "hi" gives a text line ending in
  // '-----BEGIN mail-----hi'.
  return {kind.recipient_line + recipient, kind.third_line + third, kind.text_line + body,
          kind.end_marker, kind.submit_line};
}

void CheckMessageFields(const MessageKind& kind, const std::vector<std::string>& recipients,
                        const std::string& third, const std::string& body) {
  // Recipients are judged first, so a bad recipient decides the exception even when other fields
  // are bad too.
  for (const std::string& recipient : recipients) {
    if (!IsOneLineField(recipient)) {
      throw InvalidRecipientException();
    }
  }
  if (!IsOneLineField(third)) {
    throw LibraryFailure(CliFailure::Kind::kNotSent,
                         "Field holds a line break or NUL; nothing was sent",
                         kind.third_line + third);
  }
  // The body may span several lines, so it is tested against the end marker instead of as a
  // one-line field.
  if (!IsSafeBody(body, kind.end_marker)) {
    throw LibraryFailure(CliFailure::Kind::kNotSent,
                         "Body holds a NUL or a line equal to the end marker; nothing was sent",
                         kind.text_line + body);
  }
}

}  // namespace vqtcli
