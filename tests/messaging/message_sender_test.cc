// The e-mail and SMS senders against the stand-in service. They differ only in their classes,
// their texts and their setters, so every case runs for both, with the traits of each; every
// case asserts the lines the service saw.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/messaging.h>

#include "fuzz/host_lines.h"
#include "sim/device/device_model.h"
#include "tests/support/service_fixture.h"

namespace vqttest {

// What tells the two kinds of message apart besides their classes.
struct MessageKind {
  const char* kind;  // in the outbox
  // Held by reference, so the texts must outlive every MessageKind; the two kinds below bind to
  // namespace-scope objects.
  const vqtfuzz::MessageTexts& texts;
  std::string vqtsim::OutboxMessage::*third;  // the subject or the modem
};

// A sender's classes, member functions (pointers to them) and kind, under the names the cases
// use.
template <typename InterfaceT, typename SenderT, typename RecordT, const MessageKind& kOf,
          auto kSet, auto kSend, auto kSendSingle>
struct SenderTraits {
  using Interface = InterfaceT;
  using Sender = SenderT;
  using Record = RecordT;
  static inline const char* const kKind = kOf.kind;
  static inline const char* const kRecipientLine = kOf.texts.recipient_line;
  static inline const char* const kThirdLine = kOf.texts.third_line;
  static inline const char* const kTextLine = kOf.texts.text_line;
  static inline const char* const kEndMarker = kOf.texts.end_marker;
  static inline const char* const kSubmitLine = kOf.texts.submit_line;
  // The member access kOf.third binds tighter than .*, so the pointer is read first and then
  // applied to sent. With kEmail this yields sent.subject, with kSms sent.modem.
  static std::string Third(const vqtsim::OutboxMessage& sent) { return sent.*kOf.third; }
  // The parentheses around sender.*kSet are needed because a call binds tighter than .*. The
  // record is taken by value, so moving it on leaves the caller's own copy intact, which the
  // table-driven case relies on when it passes c.message.
  static void Set(Interface& sender, Record message) { (sender.*kSet)(std::move(message)); }
  static void Send(Interface& sender) { (sender.*kSend)(); }
  // Takes the concrete Sender, not the Interface, because the pointer passed as kSendSingle is a
  // member of the concrete class.
  static void SendSingle(Sender& sender, Record message) {
    (sender.*kSendSingle)(std::move(message));
  }
};

using Lines = std::vector<std::string>;

// The base class depends on nothing, but this class depends on Traits, so the cases must reach its
// members and the inherited ones through this->.
template <typename Traits>
class MessageSenderTest : public ServiceFixture {
 protected:
  using Record = typename Traits::Record;

  // The five lines of one message as the service sees them: a body's line breaks split
  // the text line into several.
  static Lines Expected(const std::string& recipient, const std::string& third,
                        const std::string& body) {
    // The third field goes out before the body, although the record constructors take the body
    // second and the third field last. Hence Record("a", "T", "X") pairs with Expected("a", "X",
    // "T").
    Lines lines{Traits::kRecipientLine + recipient, Traits::kThirdLine + third};
    std::string text = Traits::kTextLine + body;
    // Splits the prefixed body at each line break. For "L1\nL2\n" the loop pushes the text line
    // ending in "L1" and then "L2", and leaves start at the end of the text.
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    // Runs even when nothing follows the last break: substr at exactly the text's size is valid
    // and gives "". A body ending in a line break therefore adds one empty line, and an empty body
    // still gives its text line.
    lines.push_back(text.substr(start));
    lines.push_back(Traits::kEndMarker);
    lines.push_back(Traits::kSubmitLine);
    return lines;
  }
  // The first list is taken by value and extended as a copy, so calls can be nested with the
  // results of Expected.
  static Lines Concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

// Type-parameterized suite: the cases are only patterns until they are registered by name and
// instantiated with a traits type, both at the end.
TYPED_TEST_SUITE_P(MessageSenderTest);

TYPED_TEST_P(MessageSenderTest, OneMessagePerRecipientInOrderOnTheSendersConnection) {
  typename TypeParam::Sender sender;
  // The sender has to exist before NewestConnection is asked, so that the number belongs to this
  // sender's own connection.
  const int connection = this->NewestConnection();
  EXPECT_THROW(TypeParam::Send(sender), InvalidRecipientException);
  // The single empty line comes from opening the connection, not from a message, so it also leads
  // the next expectation on this connection.
  EXPECT_EQ(this->service().Lines(connection), Lines{""}) << "no recipient: nothing is sent";

  TypeParam::Set(sender, typename TypeParam::Record("a;b", "T", "X"));
  TypeParam::Send(sender);
  EXPECT_EQ(this->service().Lines(connection),
            this->Concat(Lines{""}, this->Concat(this->Expected("a", "X", "T"),
                                                 this->Expected("b", "X", "T"))));

  // A new message replaces all three texts.
  this->service().ClearEvents();
  // Empty texts do not shorten the message. The third line and the text line go out with nothing
  // after their prefixes, so the count stays at five.
  TypeParam::Set(sender, typename TypeParam::Record("c", "", ""));
  TypeParam::Send(sender);
  // Asked without a connection number after the events were cleared. An empty line from a newly
  // opened connection would show up here and fail the comparison.
  EXPECT_EQ(this->service().Lines(), this->Expected("c", "", ""));
}

TYPED_TEST_P(MessageSenderTest, RecipientPiecesAndMultiLineBodiesGoOutAsTheyAre) {
  typename TypeParam::Sender sender;
  this->service().ClearEvents();
  // The empty piece between the semicolons is a recipient like the others. The body takes three
  // lines ("L1", "L2" and an empty one), so each message has seven lines and the three messages
  // have 21.
  TypeParam::Set(sender, typename TypeParam::Record("a;;b", "L1\nL2\n", "X"));
  TypeParam::Send(sender);
  EXPECT_EQ(this->service().Lines(),
            this->Concat(this->Expected("a", "X", "L1\nL2\n"),
                         this->Concat(this->Expected("", "X", "L1\nL2\n"),
                                      this->Expected("b", "X", "L1\nL2\n"))));

  this->service().ClearEvents();
  // A lone semicolon gives one empty recipient, not none and not two, so one message goes out
  // instead of an InvalidRecipientException.
  TypeParam::Set(sender, typename TypeParam::Record(";", "T", "X"));
  TypeParam::Send(sender);
  EXPECT_EQ(this->service().Lines(), this->Expected("", "X", "T"));

  // A single message keeps its recipient text whole.
  this->service().ClearEvents();
  // The semicolon has no meaning on this path: one message goes out, addressed to "a;b".
  TypeParam::SendSingle(sender, typename TypeParam::Record("a;b", "T", "X"));
  EXPECT_EQ(this->service().Lines(), this->Expected("a;b", "X", "T"));
}

TYPED_TEST_P(MessageSenderTest, FieldThatWouldBreakItsLineIsRefusedBeforeAnythingIsSent) {
  using Msg = typename TypeParam::Record;
  typename TypeParam::Sender sender;
  this->service().ClearEvents();
  // The end marker on a line of its own inside the body would end the text early, and what follows
  // would be read as further commands. Plain line breaks in a body are allowed, as the case above
  // shows.
  const std::string end_line = std::string("\n") + TypeParam::kEndMarker;
  // Each bad recipient comes second, after a good "a". Nothing may be sent for "a" either, so the
  // whole list has to be checked before the first line goes out. The explicit lengths, such as 5
  // for "a;b\0c", keep the NUL and what follows from being cut off.
  const struct {
    Msg message;
    bool bad_recipient;  // else CommandFailureException with `command`
    // The expected command is the prefix plus the entire refused text, with its line breaks and
    // NUL bytes, not just the part up to the first break.
    std::string command;
  } cases[] = {
      {Msg("a;b\nc", "T", "X"), true, ""},
      {Msg("a;b\r", "T", "X"), true, ""},
      {Msg(std::string("a;b\0c", 5), "T", "X"), true, ""},
      {Msg("a;b", "T", "X\nadministration.reset.reset"), false,
       TypeParam::kThirdLine + std::string("X\nadministration.reset.reset")},
      {Msg("a;b", "T", std::string("X\0", 2)), false,
       TypeParam::kThirdLine + std::string("X\0", 2)},
      {Msg("a;b", "T" + end_line + "\nadministration.reset.reset", "X"), false,
       TypeParam::kTextLine + ("T" + end_line + "\nadministration.reset.reset")},
      {Msg("a;b", "T" + end_line + "\r", "X"), false,
       TypeParam::kTextLine + ("T" + end_line + "\r")},
      {Msg("a;b", TypeParam::kEndMarker, "X"), false,
       TypeParam::kTextLine + std::string(TypeParam::kEndMarker)},
      {Msg("a;b", std::string("T\0U", 3), "X"), false,
       TypeParam::kTextLine + std::string("T\0U", 3)},
  };
  for (const auto& c : cases) {
    // Storing a bad message must not throw; the refusal belongs to Send. An exception here would
    // leave the loop and fail the case.
    TypeParam::Set(sender, c.message);
    if (c.bad_recipient) {
      EXPECT_THROW(TypeParam::Send(sender), InvalidRecipientException);
    } else {
      // Caught by hand because the exception's fields are compared too. ADD_FAILURE lets the loop
      // go on to the remaining rows, and PrintToString makes breaks and NUL bytes visible.
      try {
        TypeParam::Send(sender);
        ADD_FAILURE() << "sent: " << ::testing::PrintToString(c.command);
      } catch (const CommandFailureException& e) {
        EXPECT_EQ(e.command, c.command);
        EXPECT_FALSE(e.message.empty());
      }
    }
  }
  // The single-message path must make the same checks by itself, since it does not go through the
  // list of recipients.
  EXPECT_THROW(TypeParam::SendSingle(sender, Msg("a\nb", "T", "X")), InvalidRecipientException);
  EXPECT_THROW(TypeParam::SendSingle(sender, Msg("a", "T" + end_line, "X")),
               CommandFailureException);
  // One check covers all rows and both single messages, because the events were last cleared
  // before the loop.
  EXPECT_TRUE(this->service().Events().empty()) << "a refused message sent something";
}

TYPED_TEST_P(MessageSenderTest, FailedLineEndsTheSequenceWithTheSendersFailure) {
  typename TypeParam::Sender sender;
  this->service().ClearEvents();
  TypeParam::Set(sender, typename TypeParam::Record("a;b", "T", "X"));
  // "b"'s third line is refused by its exchange's failure, which happens for "a" first.
  const std::string third = TypeParam::kThirdLine + std::string("X");
  // The exchange is broken for this exact line. Both messages contain it, but "a" reaches it first
  // and the sequence must end there.
  this->BreakExchangesOf(third);
  try {
    TypeParam::Send(sender);
    FAIL() << "the send over a broken exchange passed";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.message, "Sending command [" + third + "] to CLI failed");
    // An empty command marks an exchange that failed. A refused text and an unanswered line carry
    // the line in this field instead.
    EXPECT_EQ(e.command, "");
  }
  // The service did receive the third line, so it is listed. Missing are the rest of "a"'s message
  // and all of "b"'s.
  EXPECT_EQ(this->service().Lines(), (Lines{TypeParam::kRecipientLine + std::string("a"), third}));
}

// The service closes the connection in the middle of the first message: the line it did not
// answer is reported, and nothing more goes out, on that connection or a new one.
TYPED_TEST_P(MessageSenderTest, CloseInTheMiddleOfAMessageStopsItThere) {
  typename TypeParam::Sender sender;
  const int connection = this->NewestConnection();
  TypeParam::Set(sender, typename TypeParam::Record("a;b", "T", "X"));
  // Set after the sender has connected, yet the count takes in the line the connection had already
  // sent. The fourth line is therefore the text line.
  this->CloseConnectionsAfter(4);  // the prompt's empty line, then three of "a"'s lines
  const std::string text_line = TypeParam::kTextLine + std::string("T");
  try {
    TypeParam::Send(sender);
    FAIL() << "the message cut off by a close was reported as sent";
  } catch (const CommandFailureException& e) {
    // Here the command holds the unanswered line, unlike the broken exchange above, where it is
    // empty.
    EXPECT_EQ(e.command, text_line);
    EXPECT_EQ(e.message,
              "No answer came from the CLI to [" + text_line + "]; nothing more was sent");
  }
  // The text line is listed although it got no answer: a caller cannot conclude from the exception
  // that the service never saw the line.
  EXPECT_EQ(this->service().Lines(connection),
            (Lines{"", TypeParam::kRecipientLine + std::string("a"),
                   TypeParam::kThirdLine + std::string("X"), text_line}));
  // The newest connection is still the sender's own, so the sender did not reconnect to continue
  // with the end marker.
  EXPECT_EQ(this->NewestConnection(), connection);
}

TYPED_TEST_P(MessageSenderTest, DeviceReceivesEachMessageWithItsWholeBody) {
  typename TypeParam::Sender sender;
  TypeParam::Set(sender, typename TypeParam::Record("a;b", "L1\n\nL3", "X"));
  TypeParam::Send(sender);
  std::vector<vqtsim::OutboxMessage> outbox;
  // The outbox is copied out inside the callback and compared afterwards, so the assertions do not
  // touch the device. It is then cleared on the device.
  this->service().WithDevice([&outbox](vqtsim::DeviceModel& device) {
    outbox = device.Outbox();
    device.ClearOutbox();
  });
  // ASSERT, not EXPECT: the loop below names the recipient by index and is right for exactly two
  // messages.
  ASSERT_EQ(outbox.size(), 2u);
  for (std::size_t i = 0; i < outbox.size(); ++i) {
    EXPECT_EQ(outbox[i].kind, TypeParam::kKind);
    EXPECT_EQ(outbox[i].recipient, i == 0 ? "a" : "b");
    EXPECT_EQ(TypeParam::Third(outbox[i]), "X");
    // The blank middle line must survive the split into three lines and the joining on the device.
    EXPECT_EQ(outbox[i].body, "L1\n\nL3");
  }
}

// A host holds a sender through its interface: the lines come in order, and deleting it
// closes its connection.
TYPED_TEST_P(MessageSenderTest, TwoRecipientsGiveTenLinesInOrderThroughTheInterface) {
  // The message is given to the constructor, so Send works without an earlier Set. Holding the
  // sender through the interface makes the delete below depend on a virtual destructor.
  typename TypeParam::Interface* sender =
      new typename TypeParam::Sender(typename TypeParam::Record("a;b", "T", "S"));
  // Drops the empty line of the freshly opened connection, so that exactly the ten message lines
  // remain.
  this->service().ClearEvents();
  TypeParam::Send(*sender);
  EXPECT_EQ(this->service().Lines(),
            this->Concat(this->Expected("a", "S", "T"), this->Expected("b", "S", "T")));
  delete sender;
  EXPECT_TRUE(this->service().WaitForOpenConnections(0));
}

// A new TYPED_TEST_P must also be added to this list, or GoogleTest reports it as unregistered.
// The order of the names does not matter.
REGISTER_TYPED_TEST_SUITE_P(MessageSenderTest, DeviceReceivesEachMessageWithItsWholeBody,
                            OneMessagePerRecipientInOrderOnTheSendersConnection,
                            RecipientPiecesAndMultiLineBodiesGoOutAsTheyAre,
                            FieldThatWouldBreakItsLineIsRefusedBeforeAnythingIsSent,
                            FailedLineEndsTheSequenceWithTheSendersFailure,
                            CloseInTheMiddleOfAMessageStopsItThere,
                            TwoRecipientsGiveTenLinesInOrderThroughTheInterface);

}  // namespace vqttest

namespace {

// These objects are passed to SenderTraits as reference template arguments, which requires static
// storage duration. The member pointer selects the outbox field that Third reads.
const vqttest::MessageKind kEmail{"email", vqtfuzz::kEmailTexts, &vqtsim::OutboxMessage::subject};
const vqttest::MessageKind kSms{"sms", vqtfuzz::kSmsTexts, &vqtsim::OutboxMessage::modem};

// Structs, not aliases, so that the test names show these names.
struct EmailTraits : vqttest::SenderTraits<EmailMessageSender, VQTCliEmailMessageSender,
                                           EmailMessage, kEmail, &EmailMessageSender::setMessage,
                                           &EmailMessageSender::tryToSendEmailMessage,
                                           &VQTCliEmailMessageSender::sendSingleEmail> {};
// The first two member pointers come from the interface and the last from the concrete sender,
// matching the parameter types of Set, Send and SendSingle.
struct SmsTraits : vqttest::SenderTraits<SMSMessageSender, VQTCliSMSMessageSender, SMSMessage, kSms,
                                         &SMSMessageSender::setSMSMessage,
                                         &SMSMessageSender::tryToSendSMSMessage,
                                         &VQTCliSMSMessageSender::sendSingleSMS> {};

}  // namespace

namespace vqttest {
// The prefix keeps the two instantiations of the same suite apart in the test names, so it must
// differ from the one below.
INSTANTIATE_TYPED_TEST_SUITE_P(Email, MessageSenderTest, EmailTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(Sms, MessageSenderTest, SmsTraits);
}  // namespace vqttest
