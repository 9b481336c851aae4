// Cases shared by the e-mail and SMS senders, which differ only in their texts and setters:
// each sender's test file instantiates them with its own traits. Every case runs against the
// stand-in service and asserts the lines it saw.
#ifndef VQTCLI_TESTS_MESSAGING_MESSAGE_SENDER_CASES_H
#define VQTCLI_TESTS_MESSAGING_MESSAGE_SENDER_CASES_H

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/exceptions.h>

#include "sim/device_model.h"
#include "tests/support/service_fixture.h"

namespace vqttest {

using Lines = std::vector<std::string>;

// Traits give: Sender, Record, kKind (the outbox kind), Third(outbox message), kRecipientLine,
// kThirdLine, kTextLine, kEndMarker, kSubmitLine, Set(sender, record), Send(sender),
// SendSingle(sender, record).
template <typename Traits>
class MessageSenderTest : public ServiceFixture {
 protected:
  using Record = typename Traits::Record;

  // The five lines of one message as the service sees them: a body's line breaks split
  // the text line into several.
  static Lines Expected(const std::string& recipient, const std::string& third,
                        const std::string& body) {
    Lines lines{Traits::kRecipientLine + recipient, Traits::kThirdLine + third};
    std::string text = Traits::kTextLine + body;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    lines.push_back(Traits::kEndMarker);
    lines.push_back(Traits::kSubmitLine);
    return lines;
  }
  static Lines Concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TYPED_TEST_SUITE_P(MessageSenderTest);

TYPED_TEST_P(MessageSenderTest, OneMessagePerRecipientInOrderOnTheSendersConnection) {
  typename TypeParam::Sender sender;
  const int connection = this->NewestConnection();
  EXPECT_THROW(TypeParam::Send(sender), InvalidRecipientException);
  EXPECT_EQ(this->LinesOn(connection), Lines{""}) << "no recipient: nothing is sent";

  TypeParam::Set(sender, typename TypeParam::Record("a;b", "T", "X"));
  TypeParam::Send(sender);
  EXPECT_EQ(this->LinesOn(connection),
            this->Concat(Lines{""}, this->Concat(this->Expected("a", "X", "T"),
                                                 this->Expected("b", "X", "T"))));

  // A new message replaces all three texts.
  this->service().ClearEvents();
  TypeParam::Set(sender, typename TypeParam::Record("c", "", ""));
  TypeParam::Send(sender);
  EXPECT_EQ(this->service().Lines(), this->Expected("c", "", ""));
}

TYPED_TEST_P(MessageSenderTest, RecipientPiecesAndMultiLineBodiesGoOutAsTheyAre) {
  typename TypeParam::Sender sender;
  this->service().ClearEvents();
  TypeParam::Set(sender, typename TypeParam::Record("a;;b", "L1\nL2\n", "X"));
  TypeParam::Send(sender);
  EXPECT_EQ(this->service().Lines(),
            this->Concat(this->Expected("a", "X", "L1\nL2\n"),
                         this->Concat(this->Expected("", "X", "L1\nL2\n"),
                                      this->Expected("b", "X", "L1\nL2\n"))));

  this->service().ClearEvents();
  TypeParam::Set(sender, typename TypeParam::Record(";", "T", "X"));
  TypeParam::Send(sender);
  EXPECT_EQ(this->service().Lines(), this->Expected("", "X", "T"));

  // A single message keeps its recipient text whole.
  this->service().ClearEvents();
  TypeParam::SendSingle(sender, typename TypeParam::Record("a;b", "T", "X"));
  EXPECT_EQ(this->service().Lines(), this->Expected("a;b", "X", "T"));
}

TYPED_TEST_P(MessageSenderTest, FieldThatWouldBreakItsLineIsRefusedBeforeAnythingIsSent) {
  using Msg = typename TypeParam::Record;
  typename TypeParam::Sender sender;
  this->service().ClearEvents();
  const std::string end_line = std::string("\n") + TypeParam::kEndMarker;
  const struct {
    Msg message;
    bool bad_recipient;  // else CommandFailureException with `command`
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
    TypeParam::Set(sender, c.message);
    if (c.bad_recipient) {
      EXPECT_THROW(TypeParam::Send(sender), InvalidRecipientException);
    } else {
      try {
        TypeParam::Send(sender);
        ADD_FAILURE() << "sent: " << ::testing::PrintToString(c.command);
      } catch (const CommandFailureException& e) {
        EXPECT_EQ(e.command, c.command);
        EXPECT_FALSE(e.message.empty());
      }
    }
  }
  EXPECT_THROW(TypeParam::SendSingle(sender, Msg("a\nb", "T", "X")), InvalidRecipientException);
  EXPECT_THROW(TypeParam::SendSingle(sender, Msg("a", "T" + end_line, "X")),
               CommandFailureException);
  EXPECT_TRUE(this->service().Events().empty()) << "a refused message sent something";
}

TYPED_TEST_P(MessageSenderTest, FailedLineEndsTheSequenceWithTheSendersFailure) {
  typename TypeParam::Sender sender;
  this->service().ClearEvents();
  TypeParam::Set(sender, typename TypeParam::Record("a;b", "T", "X"));
  // "b"'s third line is refused by its exchange's failure, which happens for "a" first.
  const std::string third = TypeParam::kThirdLine + std::string("X");
  this->BreakExchangesOf(third);
  try {
    TypeParam::Send(sender);
    FAIL() << "the send over a broken exchange passed";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.message, "Sending command [" + third + "] to CLI failed");
    EXPECT_EQ(e.command, "");
  }
  EXPECT_EQ(this->service().Lines(), (Lines{TypeParam::kRecipientLine + std::string("a"), third}));
}

// The service closes the connection in the middle of the first message: the line it did not
// answer is reported, and nothing more goes out, on that connection or a new one.
TYPED_TEST_P(MessageSenderTest, CloseInTheMiddleOfAMessageStopsItThere) {
  typename TypeParam::Sender sender;
  const int connection = this->NewestConnection();
  TypeParam::Set(sender, typename TypeParam::Record("a;b", "T", "X"));
  this->CloseConnectionsAfter(4);  // the prompt's empty line, then three of "a"'s lines
  const std::string text_line = TypeParam::kTextLine + std::string("T");
  try {
    TypeParam::Send(sender);
    FAIL() << "the message cut off by a close was reported as sent";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(e.command, text_line);
    EXPECT_EQ(e.message, "No answer came from the CLI to [" + text_line + "]; nothing more was sent");
  }
  EXPECT_EQ(this->LinesOn(connection),
            (Lines{"", TypeParam::kRecipientLine + std::string("a"),
                   TypeParam::kThirdLine + std::string("X"), text_line}));
  EXPECT_EQ(this->NewestConnection(), connection);
}

TYPED_TEST_P(MessageSenderTest, DeviceReceivesEachMessageWithItsWholeBody) {
  typename TypeParam::Sender sender;
  TypeParam::Set(sender, typename TypeParam::Record("a;b", "L1\n\nL3", "X"));
  TypeParam::Send(sender);
  std::vector<vqtsim::OutboxMessage> outbox;
  this->service().WithDevice([&outbox](vqtsim::DeviceModel& device) {
    outbox = device.Outbox();
    device.ClearOutbox();
  });
  ASSERT_EQ(outbox.size(), 2u);
  for (std::size_t i = 0; i < outbox.size(); ++i) {
    EXPECT_EQ(outbox[i].kind, TypeParam::kKind);
    EXPECT_EQ(outbox[i].recipient, i == 0 ? "a" : "b");
    EXPECT_EQ(TypeParam::Third(outbox[i]), "X");
    EXPECT_EQ(outbox[i].body, "L1\n\nL3");
  }
}

REGISTER_TYPED_TEST_SUITE_P(MessageSenderTest, DeviceReceivesEachMessageWithItsWholeBody,
                            OneMessagePerRecipientInOrderOnTheSendersConnection,
                            RecipientPiecesAndMultiLineBodiesGoOutAsTheyAre,
                            FieldThatWouldBreakItsLineIsRefusedBeforeAnythingIsSent,
                            FailedLineEndsTheSequenceWithTheSendersFailure,
                            CloseInTheMiddleOfAMessageStopsItThere);

}  // namespace vqttest

#endif  // VQTCLI_TESTS_MESSAGING_MESSAGE_SENDER_CASES_H
