/*
 * Sends one stored email to several recipients as separate messages, one after another over the
 * same sender. The recipient list is split, the whole message is checked, and then each recipient
 * gets a full run of lines in list order. The upper classes keep the message and split its
 * recipients, while the last one talks to the CLI. An exception partway leaves the earlier
 * recipients' messages sent and the later ones untried.
 */
#include <string>
#include <utility>
#include <vector>

#include <vqtcli/messaging.h>

#include "cli/line_exchange.h"
#include "messaging/message_lines.h"
#include "messaging/recipients.h"

EmailMessageSender::EmailMessageSender() = default;

EmailMessageSender::EmailMessageSender(EmailMessage message) : emailMessage(std::move(message)) {}

void EmailMessageSender::setMessage(EmailMessage message) { emailMessage = std::move(message); }

EmailMessageSender::~EmailMessageSender() = default;

VQTEmailMessageSender::VQTEmailMessageSender() = default;

VQTEmailMessageSender::VQTEmailMessageSender(EmailMessage message)
    : EmailMessageSender(std::move(message)) {}

std::vector<std::string> VQTEmailMessageSender::getRecipients() {
  return vqtcli::SplitRecipients(emailMessage.recipients);
}

void VQTEmailMessageSender::checkEmailMessage() {}

VQTCliEmailMessageSender::VQTCliEmailMessageSender() : VQTCliEmailMessageSender(EmailMessage()) {}

VQTCliEmailMessageSender::VQTCliEmailMessageSender(EmailMessage message)
    : VQTEmailMessageSender(std::move(message)) {}

void VQTCliEmailMessageSender::tryToSendEmailMessage() {
  const std::vector<std::string> recipients = getRecipients();
  // The whole message is judged before its first line, so a refusal sends nothing at all.
  vqtcli::CheckMessageFields(vqtcli::kEmailKind, recipients, emailMessage.subject,
                             emailMessage.text);
  // If the split yields no recipients, nothing is sent, though subject and text were still
  // checked.
  for (const std::string& recipient : recipients) {
    // The constructor takes the text before the subject, the line builder the subject before the
    // text; all are strings, so a swap would compile.
    sendSingleEmail(EmailMessage(recipient, emailMessage.text, emailMessage.subject));
  }
}

void VQTCliEmailMessageSender::sendSingleEmail(EmailMessage message) {
  // Repeats the check for this one recipient, so that the method does not depend on its caller
  // having made it.
  vqtcli::CheckMessageFields(vqtcli::kEmailKind, {message.recipients}, message.subject,
                             message.text);
  for (std::string& line : vqtcli::MessageLines(vqtcli::kEmailKind, message.recipients,
                                                message.subject, message.text)) {
    // A line the service did not answer stops the message: the rest would reach a fresh
    // connection without it.
    vqtcli::LineExchange::SendInStep(sender, line);
  }
}

VQTCliEmailMessageSender::~VQTCliEmailMessageSender() = default;
