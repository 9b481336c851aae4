#include <string>
#include <utility>
#include <vector>

#include <vqtcli/messaging.h>

#include "cli/line_exchange.h"
#include "messaging/message_lines.h"
#include "messaging/recipients.h"

SMSMessageSender::SMSMessageSender() = default;

SMSMessageSender::SMSMessageSender(SMSMessage message) : smsMessage(std::move(message)) {}

void SMSMessageSender::setSMSMessage(SMSMessage message) { smsMessage = std::move(message); }

SMSMessageSender::~SMSMessageSender() = default;

VQTSMSMessageSender::VQTSMSMessageSender() = default;

std::vector<std::string> VQTSMSMessageSender::getRecipients() {
  return vqtcli::SplitRecipients(smsMessage.recipients);
}

void VQTSMSMessageSender::checkSMSMessage() {}

VQTCliSMSMessageSender::VQTCliSMSMessageSender() : VQTCliSMSMessageSender(SMSMessage()) {}

VQTCliSMSMessageSender::VQTCliSMSMessageSender(SMSMessage message) {
  // The product layer has only a default constructor, so the message is stored here.
  setSMSMessage(std::move(message));
}

void VQTCliSMSMessageSender::tryToSendSMSMessage() {
  const std::vector<std::string> recipients = getRecipients();
  // The whole message is judged before its first line, so a refusal sends nothing at all.
  vqtcli::CheckMessageFields(vqtcli::kSmsKind, recipients, smsMessage.modem, smsMessage.text);
  for (const std::string& recipient : recipients) {
    sendSingleSMS(SMSMessage(recipient, smsMessage.text, smsMessage.modem));
  }
}

void VQTCliSMSMessageSender::sendSingleSMS(SMSMessage message) {
  vqtcli::CheckMessageFields(vqtcli::kSmsKind, {message.recipients}, message.modem, message.text);
  for (std::string& line :
       vqtcli::MessageLines(vqtcli::kSmsKind, message.recipients, message.modem, message.text)) {
    // A line the service did not answer stops the message: the rest would reach a fresh
    // connection without it.
    vqtcli::LineExchange::SendInStep(sender, line);
  }
}

VQTCliSMSMessageSender::~VQTCliSMSMessageSender() = default;
