// Lines of 30,000 bytes and of a megabyte, of every shape the service knows and some it does
// not: each is answered before the prompt (a reply or a refusal), recorded whole, and the
// service keeps serving the connection and new ones.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sim/raw_client.h"
#include "tests/support/test_service.h"
#include "tests/support/xorshift.h"

namespace {

using vqttest::RawClient;

const std::string kPrompt = "\ncli> ";

// A line made of `head`, then `filler` repeated as often as fits in about `size` bytes, then
// `tail`. Its answer starts with `answer`.
struct Shape {
  std::string head;
  std::string filler;
  std::string tail;
  std::string answer;
};

std::string LineOf(const Shape& shape, std::size_t size) {
  std::string line = shape.head;
  while (line.size() + shape.filler.size() + shape.tail.size() <= size) line += shape.filler;
  return line + shape.tail;
}

// Bytes of every value but the line feed, in a fixed order.
std::string NoiseOf(std::size_t size) {
  vqttest::Xorshift next(123456789u);
  std::string noise(size, '\0');
  for (char& c : noise) {
    c = static_cast<char>(next() & 0xff);
    if (c == '\n') c = '\r';
  }
  return noise;
}

const std::vector<Shape> kShapes = {
    {"status.", "7", "", "Error: unknown command: status.777"},
    {"status.device_info.slot[", "7", "].board_type", "Error: slot 777"},
    {"status.device_info.slot[-", "7", "].board_type", "Error: slot -777"},
    {"status.device_info.slot[", "7", "]", "Error: unknown command: status.device_info"},
    {"status.", "a", "1.input_2", "Error: no such status value: status.aaa"},
    {"status.sio", "7", ".input_2", "Error: no such status value: status.sio777"},
    {"status.sio1.input_", "7", "", "Error: no such status value: status.sio1.input_777"},
    // Many near-misses for a pattern that backtracks.
    {"status.", ".input_1", "", "Error: no such status value: status..input_1"},
    {"status.", ".input_1", "x", "Error: unknown command: status..input_1"},
    {"status.", "1.", "", "Error: unknown command: status.1.1."},
    {"status.", "\r1", ".input_2", "Error: unknown command: status.\r1"},
    {"help.debug.output.output=", "r", "", "Error: unknown output: rrr"},
    {"help.debug.output.change=", "o", "", "Error: unknown change: ooo"},
    {"help.debug.email.recipient=", "a", "", ""},
    {"help.debug.email.subject=", "s", "", ""},
    {"help.debug.sms.text=", "t", "", "Error: the text must begin with -----BEGIN sms-----"},
    {"sim.card ", "7", "", "Error: usage: sim.card"},
    {"sim.input ", "7", ".1", "Error: usage: sim.input"},
    {"sim.output ", "r", "", "Error: unknown output: rrr"},
    {"", "x", "", "Error: unknown command: xxx"},
    {"", std::string(1, '\0'), "", std::string("Error: unknown command: \0\0\0", 27)}};

std::string Answer(RawClient& client, const std::string& line) {
  client.Send(line + "\n");
  // A bound that only a hang reaches: a megabyte each way, under sanitizers or an emulator.
  std::string answer = client.ReadUntil(kPrompt, std::chrono::seconds(60));
  if (answer.size() < kPrompt.size() ||
      answer.compare(answer.size() - kPrompt.size(), kPrompt.size(), kPrompt) != 0) {
    return "<no prompt after " + std::to_string(answer.size()) + " bytes>";
  }
  answer.resize(answer.size() - kPrompt.size());
  return answer;
}

class LongLinesTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LongLinesTest, AreAnsweredAndTheServiceStaysUp) {
  const std::size_t size = GetParam();
  vqtsim::ServiceOptions options;
  options.device.cards = {{1, "K7SER"}};
  options.device.inputs = {{{1, 2}, "high"}};
  vqttest::TestService service(options);
  RawClient client(service.path());
  client.ReadUntil(kPrompt);
  std::vector<std::string> sent;
  for (const Shape& shape : kShapes) {
    const std::string line = LineOf(shape, size);
    SCOPED_TRACE(::testing::PrintToString(line.substr(0, 40)) + "...");
    // Only the answer's start is compared, so that a failure does not print a megabyte.
    EXPECT_EQ(Answer(client, line).substr(0, shape.answer.size()), shape.answer);
    sent.push_back(line);
  }
  const std::string noise = NoiseOf(size);
  EXPECT_EQ(Answer(client, noise).substr(0, 24), "Error: unknown command: ");
  sent.push_back(noise);

  // Still serving the same connection, and new ones.
  EXPECT_EQ(Answer(client, "status.sio1.input_2"), "high");
  RawClient another(service.path());
  another.ReadUntil(kPrompt);
  EXPECT_EQ(another.Exchange("status.device_info.slot[1].board_type"), "K7SER");
  sent.push_back("status.sio1.input_2");
  // Every line reached the service whole.
  const std::vector<std::string> lines = service.Lines(1);
  ASSERT_EQ(lines.size(), sent.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i] == sent[i]) << "line " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongLinesTest, ::testing::Values(30000, 1000000));

}  // namespace
