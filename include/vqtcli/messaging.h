/// @file
/// E-mail and SMS: the message records and the senders that have the device send them.
#ifndef VQTCLI_MESSAGING_H
#define VQTCLI_MESSAGING_H

#include <string>
#include <vector>

#include <vqtcli/export.h>
#include <vqtcli/transport.h>

/// `recipients` split at ";" into the recipients a message goes to, by the rule of
/// VQTEmailMessageSender::getRecipients and VQTSMSMessageSender::getRecipients: in order,
/// untrimmed, not de-duplicated, never empty ('a;;b' gives 'a', "", 'b'; a ";" at the very
/// end adds nothing). Throws InvalidRecipientException when there is no recipient (the empty
/// text). Needs no connection.
///
/// The CLI-layer senders also refuse, before sending anything, a recipient that fails
/// isOneLineText, and send an empty one as it is. New in 1.2.
VQTCLI_EXPORT std::vector<std::string> splitRecipients(const std::string& recipients);

/// What both records hold: the body and the ";"-separated recipient list.
class VQTCLI_EXPORT Message {
 public:
  /// A message with an empty body and no recipients.
  Message();
  /// Keeps the body and the recipient list as given.
  Message(std::string text, std::string recipients);

  /// The body.
  std::string text;
  /// The recipients, separated by ";".
  std::string recipients;
};

/// An e-mail: recipients, body and subject.
class VQTCLI_EXPORT EmailMessage : public Message {
 public:
  /// An e-mail with empty texts.
  EmailMessage();
  /// Note the order: recipients first, then the body, then the subject.
  EmailMessage(std::string recipients, std::string text, std::string subject);

  /// The subject line.
  std::string subject;
};

/// An SMS: recipients, body and the modem to send it through.
class VQTCLI_EXPORT SMSMessage : public Message {
 public:
  /// An SMS with empty texts.
  SMSMessage();
  /// Note the order: recipients first, then the body, then the modem.
  SMSMessage(std::string recipients, std::string text, std::string modem);

  /// The modem to send through; may be empty.
  std::string modem;
};

/// Holds an e-mail and sends it.
class VQTCLI_EXPORT EmailMessageSender {
 public:
  /// Holds an e-mail of three empty texts.
  EmailMessageSender();  // three empty texts
  /// Holds `message`.
  explicit EmailMessageSender(EmailMessage message);
  /// Replaces the stored message; checks and sends nothing.
  void setMessage(EmailMessage message);

  /// Sends the stored message; success is the absence of an exception.
  virtual void tryToSendEmailMessage() = 0;
  /// Destroys the sender.
  virtual ~EmailMessageSender();

 protected:
  /// The stored message.
  EmailMessage emailMessage;
};

/// Adds the recipient list rule.
class VQTCLI_EXPORT VQTEmailMessageSender : public EmailMessageSender {
 public:
  /// Holds an e-mail of three empty texts.
  VQTEmailMessageSender();
  /// Holds `message`.
  explicit VQTEmailMessageSender(EmailMessage message);
  /// The stored recipient text split at ";", in order, untrimmed, never empty; owned by the
  /// caller. Throws InvalidRecipientException when there is no recipient.
  std::vector<std::string> getRecipients();
  /// Accepts every message.
  void checkEmailMessage();
};

/// Sends one e-mail per recipient over the sender's own CLI connection, five lines each.
class VQTCLI_EXPORT VQTCliEmailMessageSender : public VQTEmailMessageSender {
 public:
  /// Open the sender's connection. Throw InitialisationFailureException.
  VQTCliEmailMessageSender();  // three empty texts
  /// Opens the connection as the default constructor does, holding `message`.
  explicit VQTCliEmailMessageSender(EmailMessage message);

  /// Sends one e-mail to each recipient in order. Before anything is sent it throws
  /// InvalidRecipientException (no recipient, or one holding CR, LF or NUL) and
  /// CommandFailureException (a subject holding CR, LF or NUL, or a body holding a NUL or an
  /// end-marker line; `command` is the line that would have gone out). A failed line throws
  /// the sender's exception at once: earlier e-mails stay submitted, nothing further is sent.
  void tryToSendEmailMessage() override;
  /// Sends `message` as one e-mail, its recipient text as one value (not split). Throws as
  /// tryToSendEmailMessage, except that an empty recipient text is sent.
  void sendSingleEmail(EmailMessage message);

  /// Closes the connection.
  ~VQTCliEmailMessageSender() override;

 protected:
  /// The connection.
  VQTCliCommandSender sender;
};

/// Holds an SMS and sends it.
class VQTCLI_EXPORT SMSMessageSender {
 public:
  /// Holds an SMS of three empty texts.
  SMSMessageSender();  // three empty texts
  /// Holds `message`.
  explicit SMSMessageSender(SMSMessage message);
  /// Replaces the stored message; checks and sends nothing.
  void setSMSMessage(SMSMessage message);

  /// Sends the stored message; success is the absence of an exception.
  virtual void tryToSendSMSMessage() = 0;
  /// Destroys the sender.
  virtual ~SMSMessageSender();

 protected:
  /// The stored message.
  SMSMessage smsMessage;
};

/// Adds the recipient list rule.
class VQTCLI_EXPORT VQTSMSMessageSender : public SMSMessageSender {
 public:
  /// Holds an SMS of three empty texts.
  VQTSMSMessageSender();
  /// The stored recipient text split at ";", in order, untrimmed, never empty; owned by the
  /// caller. Throws InvalidRecipientException when there is no recipient.
  std::vector<std::string> getRecipients();
  /// Accepts every message.
  void checkSMSMessage();
};

/// Sends one SMS per recipient over the sender's own CLI connection, five lines each.
class VQTCLI_EXPORT VQTCliSMSMessageSender : public VQTSMSMessageSender {
 public:
  /// Open the sender's connection. Throw InitialisationFailureException.
  VQTCliSMSMessageSender();  // three empty texts
  /// Opens the connection as the default constructor does, holding `message`.
  explicit VQTCliSMSMessageSender(SMSMessage message);

  /// Sends one SMS to each recipient in order. Before anything is sent it throws
  /// InvalidRecipientException (no recipient, or one holding CR, LF or NUL) and
  /// CommandFailureException (a modem holding CR, LF or NUL, or a body holding a NUL or an
  /// end-marker line; `command` is the line that would have gone out). A failed line throws
  /// the sender's exception at once: earlier SMS stay submitted, nothing further is sent.
  void tryToSendSMSMessage() override;
  /// Sends `message` as one SMS, its recipient text as one value (not split). Throws as
  /// tryToSendSMSMessage, except that an empty recipient text is sent.
  void sendSingleSMS(SMSMessage message);

  /// Closes the connection.
  ~VQTCliSMSMessageSender() override;

 protected:
  /// The connection.
  VQTCliCommandSender sender;
};

#endif  // VQTCLI_MESSAGING_H
