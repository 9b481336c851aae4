/*
 * Builds the message types by moving each string argument into its field. The derived constructors
 * take recipients before body and the base takes body before recipients, so the two change places
 * in the call.
 */
#include <utility>

#include <vqtcli/messaging.h>

Message::Message() = default;

Message::Message(std::string body, std::string recipient_list)
    : text(std::move(body)), recipients(std::move(recipient_list)) {}

EmailMessage::EmailMessage() = default;

EmailMessage::EmailMessage(std::string recipient_list, std::string body, std::string subject_text)
    : Message(std::move(body), std::move(recipient_list)), subject(std::move(subject_text)) {}

SMSMessage::SMSMessage() = default;

SMSMessage::SMSMessage(std::string recipient_list, std::string body, std::string modem_name)
    : Message(std::move(body), std::move(recipient_list)), modem(std::move(modem_name)) {}
