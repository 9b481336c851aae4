// The device's command lines, answered by the model without a socket in between.
#include "sim/device/device_model.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using vqtsim::DeviceModel;

// Feeds command lines straight into a DeviceModel and checks the replies, the state the lines
// leave behind and the limits on what is kept. Ask folds a reply into one string that tables and
// tests can compare, while tests that need the exact error text or the reply's other fields call
// Handle themselves. The model carries selections, half-built messages and the outbox from one
// line to the next, so the order of lines within a test matters and each test builds a model of
// its own.
const char kRefused[] = "<refused>";

// The reply, or kRefused for an error text; "<none>" when the line is not the device's.
std::string Ask(DeviceModel& device, const std::string& line, int connection = 1) {
  auto answer = device.Handle(connection, line);
  if (!answer) return "<none>";
  // Searching backwards from position 0 can match only at the very start, so a reply that merely
  // contains the words further on is returned as it is.
  if (answer->text.rfind("Error: ", 0) == 0) return kRefused;
  return answer->text;
}

DeviceModel ExampleDevice() {
  vqtsim::DeviceConfig config;
  config.cards = {{1, "K7SER"}, {2, "K7LTE"}, {3, "K7ETH"}, {4, "X9FOO"}};
  // Keys are slot, then input number. Slot 4 has an input 1 although its card is of an unknown
  // type, so a refusal there comes from the card and not from a missing input.
  config.inputs = {{{1, 2}, "high"}, {{2, 1}, "low"}, {{3, 10}, "low"}, {{4, 1}, "high"}};
  config.outputs = {{"relay1", "open"}, {"relay2", "close"}};
  return DeviceModel(config);
}

struct StatusCase {
  const char* line;
  const char* reply;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the command line for a
// failed case instead of the raw bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.line; }

class StatusLines : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusLines, AnswerWhatTheDeviceHolds) {
  DeviceModel device = ExampleDevice();
  EXPECT_EQ(Ask(device, GetParam().line), GetParam().reply);
}

// The word before the slot number must fit the card: sio for K7SER, lte for K7LTE, ethernet for
// K7ETH. Numbers are compared by value, so 01 is slot 1, and one too large for 32 bits is refused.
// A line of the wrong form, even by one trailing space, is not the device's at all, which differs
// from a refusal.
INSTANTIATE_TEST_SUITE_P(
    Device, StatusLines,
    ::testing::Values(StatusCase{"status.device_info.slot[1].board_type", "K7SER"},
                      StatusCase{"status.device_info.slot[4].board_type", "X9FOO"},
                      StatusCase{"status.device_info.slot[5].board_type", kRefused},
                      StatusCase{"status.device_info.slot[-1].board_type", kRefused},
                      StatusCase{"status.device_info.slot[01].board_type", "K7SER"},
                      StatusCase{"status.sio1.input_2", "high"},
                      StatusCase{"status.sio01.input_02", "high"},
                      StatusCase{"status.lte2.input_1", "low"},
                      StatusCase{"status.ethernet3.input_10", "low"},
                      StatusCase{"status.lte1.input_2", kRefused},    // slot 1 is sio
                      StatusCase{"status.sio1.input_3", kRefused},    // no such input
                      StatusCase{"status.sio5.input_1", kRefused},    // empty slot
                      StatusCase{"status.x9foo4.input_1", kRefused},  // unknown card
                      StatusCase{"status.sio1.input_99999999999", kRefused},
                      StatusCase{"status.sio1.input_2 ", "<none>"},
                      StatusCase{"status.device_info.slot[1]", "<none>"}));

// One conversation on a single connection: the exchanges run in order against the same model, and
// relay1, which starts open, is looked at once after the last of them.
struct OutputCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> exchanges;  // line, reply
  const char* relay1_after;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class OutputLines : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputLines, SwitchOnlyOnACompleteSubmit) {
  DeviceModel device = ExampleDevice();
  for (const auto& [line, reply] : GetParam().exchanges)
    EXPECT_EQ(Ask(device, line), reply) << line;
  EXPECT_EQ(device.OutputState("relay1"), GetParam().relay1_after);
}

// A submit needs both a known output and a valid change. A refused output line leaves nothing
// selected, though a change is still accepted after it, and the change words are case-sensitive.
// Selecting an output discards a change given earlier, so the order is output, change, submit.
INSTANTIATE_TEST_SUITE_P(Device, OutputLines,
                         ::testing::Values(OutputCase{"close",
                                                      {{"help.debug.output.output=relay1", ""},
                                                       {"help.debug.output.change=close", ""},
                                                       {"help.debug.output.submit", ""}},
                                                      "close"},
                                           OutputCase{"toggle_twice",
                                                      {{"help.debug.output.output=relay1", ""},
                                                       {"help.debug.output.change=toggle", ""},
                                                       {"help.debug.output.submit", ""},
                                                       {"help.debug.output.output=relay1", ""},
                                                       {"help.debug.output.change=toggle", ""},
                                                       {"help.debug.output.submit", ""}},
                                                      "open"},
                                           OutputCase{
                                               "unknown_name",
                                               {{"help.debug.output.output=relay9", kRefused},
                                                {"help.debug.output.change=close", ""},
                                                {"help.debug.output.submit", kRefused}},
                                               "open"},
                                           OutputCase{"no_change",
                                                      {{"help.debug.output.output=relay1", ""},
                                                       {"help.debug.output.submit", kRefused}},
                                                      "open"},
                                           OutputCase{"bad_change_word",
                                                      {{"help.debug.output.output=relay1", ""},
                                                       {"help.debug.output.change=Close", kRefused},
                                                       {"help.debug.output.submit", kRefused}},
                                                      "open"},
                                           OutputCase{"reselect_forgets_the_change",
                                                      {{"help.debug.output.change=close", ""},
                                                       {"help.debug.output.output=relay1", ""},
                                                       {"help.debug.output.submit", kRefused}},
                                                      "open"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(OutputLines, EachConnectionSelectsForItself) {
  DeviceModel device = ExampleDevice();
  EXPECT_EQ(Ask(device, "help.debug.output.output=relay2", 1), "");
  EXPECT_EQ(Ask(device, "help.debug.output.change=open", 1), "");
  // Connection 1 has an output and a change ready at this point, but connection 2 has neither, so
  // its submit has nothing to act on.
  EXPECT_EQ(Ask(device, "help.debug.output.submit", 2), kRefused);
  // Ending the session drops what connection 1 had prepared; the same number used again starts
  // empty. Relay2 began closed, so had either submit gone through, it would now be open.
  device.EndSession(1);
  EXPECT_EQ(Ask(device, "help.debug.output.submit", 1), kRefused);
  EXPECT_EQ(device.OutputState("relay2"), "close");
}

TEST(MessageLines, CollectTheBodyBetweenTheMarkers) {
  DeviceModel device;
  EXPECT_EQ(Ask(device, "help.debug.sms.recipient=+100"), "");
  EXPECT_EQ(Ask(device, "help.debug.sms.modem=M"), "");
  EXPECT_EQ(Ask(device, "help.debug.sms.text=-----BEGIN sms-----L1"), "");
  // While a text is open, these lines are body and not commands: the end marker of the other kind,
  // an empty line, and even a submit.
  for (const char* continuation : {"-----END mail-----", "", "help.debug.sms.submit"}) {
    auto answer = device.Handle(1, continuation);
    ASSERT_TRUE(answer);
    // Lines taken into the body ask for no prompt, so a client that sends a long text is not
    // prompted for each of its lines.
    EXPECT_FALSE(answer->prompt) << continuation;
  }
  EXPECT_EQ(Ask(device, "-----END sms-----"), "");
  // The end marker only completes the text; the message reaches the outbox with the submit.
  EXPECT_TRUE(device.Outbox().empty());
  EXPECT_EQ(Ask(device, "help.debug.sms.submit"), "");
  ASSERT_EQ(device.Outbox().size(), 1u);
  const vqtsim::OutboxMessage& sms = device.Outbox()[0];
  EXPECT_EQ(sms.kind, "sms");
  EXPECT_EQ(sms.recipient, "+100");
  EXPECT_EQ(sms.modem, "M");
  // The body starts with what follows the begin marker on the same line. Further lines are joined
  // by a line feed each, so the empty line shows as two in a row, and none is added before the end
  // marker.
  EXPECT_EQ(sms.body, "L1\n-----END mail-----\n\nhelp.debug.sms.submit");
  // A submit consumes the message: a second one has nothing to send.
  EXPECT_EQ(Ask(device, "help.debug.sms.submit"), kRefused);
}

TEST(MessageLines, RefuseIncompleteMessages) {
  DeviceModel device;
  EXPECT_EQ(Ask(device, "help.debug.email.submit"), kRefused);
  EXPECT_EQ(Ask(device, "help.debug.email.recipient=a"), "");
  EXPECT_EQ(Ask(device, "help.debug.email.submit"), kRefused);  // no text yet
  EXPECT_EQ(Ask(device, "help.debug.email.text=no marker"), kRefused);
  // The text line without a begin marker opened no body, so this end marker has nothing to close.
  EXPECT_EQ(Ask(device, "-----END mail-----"), kRefused);
  // Switching to an SMS drops the half-described e-mail.
  EXPECT_EQ(Ask(device, "help.debug.sms.text=-----BEGIN sms-----T"), "");
  EXPECT_EQ(Ask(device, "-----END sms-----"), "");
  EXPECT_EQ(Ask(device, "help.debug.email.submit"), kRefused);
  EXPECT_EQ(Ask(device, "help.debug.sms.submit"), kRefused);  // no recipient
  EXPECT_TRUE(device.Outbox().empty());
}

// A text past its limit is refused at its end marker, and what came past the limit is not
// kept meanwhile; the message's other parts stay for a text that fits.
TEST(MessageLines, RefuseATextOverTheLimitWithoutKeepingIt) {
  DeviceModel device;
  EXPECT_EQ(Ask(device, "help.debug.email.recipient=a"), "");
  const std::string line(100000, 'x');
  // Exactly the limit must pass and one byte more must fail.
  for (const std::size_t text_bytes : {vqtsim::kMaxMessageBytes, vqtsim::kMaxMessageBytes + 1}) {
    SCOPED_TRACE(text_bytes);
    const std::string first = "help.debug.email.text=-----BEGIN mail-----";
    // Counts the body as the model does: nothing follows the begin marker, and each further line
    // adds its own length plus one line feed.
    std::size_t body = 0;
    EXPECT_EQ(Ask(device, first), "");
    while (body + 1 + line.size() <= text_bytes) {
      device.Handle(1, line);
      body += 1 + line.size();
    }
    // Fills up to the exact size, less one byte for the line feed before it. For a size of 250000,
    // two full lines make 200002 bytes, and this one has 49997.
    const std::string last(text_bytes - body - 1, 'y');
    device.Handle(1, last);
    // Measured while the text is still open, since the end marker may release it.
    EXPECT_LT(device.SessionBytes(1), 2 * vqtsim::kMaxMessageBytes + 4096);
    const bool fits = text_bytes <= vqtsim::kMaxMessageBytes;
    // Ask would turn any error text into kRefused, and here the exact reply counts.
    auto end = device.Handle(1, "-----END mail-----");
    ASSERT_TRUE(end);
    EXPECT_EQ(end->text, fits ? "" : vqtsim::kMessageTooLongReply);
  }
  // Twice as much again: the further lines are not kept.
  EXPECT_EQ(Ask(device, "help.debug.email.text=-----BEGIN mail-----"), "");
  for (std::size_t body = 0; body < 2 * vqtsim::kMaxMessageBytes; body += line.size()) {
    device.Handle(1, line);
  }
  // This is far less than a single one of the lines sent, so nothing of the overlong text is held.
  EXPECT_LT(device.SessionBytes(1), 4096u);
  EXPECT_EQ(device.Handle(1, "-----END mail-----")->text, vqtsim::kMessageTooLongReply);
  EXPECT_EQ(Ask(device, "help.debug.email.submit"), kRefused);  // no text
  EXPECT_EQ(Ask(device, "help.debug.email.text=-----BEGIN mail-----short"), "");
  EXPECT_EQ(Ask(device, "-----END mail-----"), "");
  EXPECT_EQ(Ask(device, "help.debug.email.submit"), "");
  ASSERT_EQ(device.Outbox().size(), 1u);
  EXPECT_EQ(device.Outbox()[0].recipient, "a");
  EXPECT_EQ(device.Outbox()[0].body, "short");
}

// The first three replies are ignored because a submit without recipient or text is refused, so a
// failure on the way shows in the returned reply. It uses connection 1 throughout, the default of
// Ask. No modem is given, as a submit does without one.
std::string SubmitSms(DeviceModel& device, const std::string& recipient, const std::string& body) {
  device.Handle(1, "help.debug.sms.recipient=" + recipient);
  device.Handle(1, "help.debug.sms.text=-----BEGIN sms-----" + body);
  device.Handle(1, "-----END sms-----");
  return Ask(device, "help.debug.sms.submit");
}

// The outbox keeps its newest messages within its bound; the oldest go first.
TEST(Outbox, KeepsTheNewestWithinItsBound) {
  DeviceModel device;
  const std::string body(100000, 'b');
  // The bodies alone come to about twice the bound, so older messages have to go.
  const std::size_t submitted = 2 * vqtsim::kMaxOutboxBytes / body.size();
  for (std::size_t i = 0; i < submitted; ++i) {
    // The recipient is the running number, which later tells which messages are left.
    ASSERT_EQ(SubmitSms(device, std::to_string(i), body), "");
    ASSERT_LE(device.OutboxListingBytes(), vqtsim::kMaxOutboxBytes);
  }
  const auto& outbox = device.Outbox();
  ASSERT_FALSE(outbox.empty());
  EXPECT_LT(outbox.size(), submitted);
  EXPECT_EQ(outbox.back().recipient, std::to_string(submitted - 1));
  // With 10 submitted and 4 kept, these would be numbers 6 to 9, and the front would be 6.
  EXPECT_EQ(outbox.front().recipient, std::to_string(submitted - outbox.size()));
  // One more would not fit beside them.
  EXPECT_GT(device.OutboxListingBytes() + body.size(), vqtsim::kMaxOutboxBytes);

  // The newest stays even when it alone is over the bound.
  const std::string control(vqtsim::kMaxMessageBytes - 1, '\x01');  // six bytes each in JSON
  ASSERT_EQ(SubmitSms(device, "last", control), "");
  ASSERT_EQ(device.Outbox().size(), 1u);
  EXPECT_EQ(device.Outbox()[0].recipient, "last");
  // The body itself is within the message limit; it is the escaped JSON form that passes the
  // bound, so the bound counts listing bytes and not raw ones.
  EXPECT_GT(device.OutboxListingBytes(), vqtsim::kMaxOutboxBytes);
  device.ClearOutbox();
  EXPECT_EQ(device.OutboxListingBytes(), 0u);
}

// Cards, inputs and outputs take no more than their bound; a change that fits still does.
TEST(DeviceConfig, RefusesToGrowPastItsBound) {
  DeviceModel device = ExampleDevice();
  const std::string type(1000, 't');
  // Starts clear of the example's slots 1 to 4. The loop stops at the first refused slot, so slot
  // - 100 is the number of cards taken: stopping at 350 means 250 cards, slots 100 to 349.
  int slot = 100;
  while (device.SetCard(slot, type)) ++slot;
  // Bookkeeping counted for each entry may take part of the bound, but less than half.
  EXPECT_GT(static_cast<std::size_t>(slot - 100) * type.size(), vqtsim::kMaxDeviceConfigBytes / 2);
  EXPECT_LE(static_cast<std::size_t>(slot - 100) * type.size(), vqtsim::kMaxDeviceConfigBytes);
  // The refused card left nothing behind in its slot.
  EXPECT_EQ(device.Card(slot), "");
  while (device.SetCard(slot, "K")) ++slot;  // the last room, in the smallest entries
  EXPECT_FALSE(device.SetOutput("relay9", "open"));
  EXPECT_FALSE(device.SetInput(9, 9, "high"));
  // What does not grow still changes, and what frees room makes room.
  EXPECT_TRUE(device.SetOutput("relay1", "close"));
  EXPECT_EQ(device.OutputState("relay1"), "close");
  // An empty type clears the slot and gives back its 1000 bytes, which lets in the output refused
  // above.
  EXPECT_TRUE(device.SetCard(100, ""));
  EXPECT_TRUE(device.SetOutput("relay9", "open"));
  EXPECT_EQ(device.OutputState("relay9"), "open");
}

TEST(ResetLine, IsCountedAndRestartsOnlyWithADowntime) {
  DeviceModel device;
  auto answer = device.Handle(1, "administration.reset.reset");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text, "");
  // Without a downtime the line is answered and counted, but asks for no restart; the count of 2
  // below includes it.
  EXPECT_FALSE(answer->reset);
  device.SetResetDowntimeMs(50);
  answer = device.Handle(1, "administration.reset.reset");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->reset);
  EXPECT_EQ(device.ResetCount(), 2);
}

}  // namespace
