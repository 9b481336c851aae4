// The service's status lines taken apart by hand: the same lines, and the same parts, as the
// patterns they replace (std::regex, kept here as the reference), and no recursion on long
// lines.
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/device/status_lines.h"
#include "tests/support/small_stack.h"
#include "tests/support/xorshift.h"

namespace {

using vqtsim::InputStatusPath;
using vqtsim::ParseBoardTypeLine;
using vqtsim::ParseInputStatusLine;

// The reference for ParseBoardTypeLine(): regex_match must cover the whole line, so text before or
// after the pattern gives nullopt, and the slot comes back as written, sign and leading zeros
// kept.
std::optional<std::string> BoardTypeByRegex(const std::string& line) {
  static const std::regex kBoardType(R"(status\.device_info\.slot\[(-?[0-9]+)\]\.board_type)");
  std::smatch match;
  if (!std::regex_match(line, match, kBoardType)) return std::nullopt;
  return match[1].str();
}

std::optional<InputStatusPath> InputStatusByRegex(const std::string& line) {
  // The first group is greedy but must end in a non-digit, which leaves every digit before
  // ".input_" to the second: "k7ser123" splits into "k7ser" and "123", not "k7ser12" and "3". In
  // this grammar "." matches neither line feed nor carriage return, while [^0-9] matches both.
  static const std::regex kInput(R"(status\.(.*[^0-9])([0-9]+)\.input_([0-9]+))");
  std::smatch match;
  if (!std::regex_match(line, match, kInput)) return std::nullopt;
  return InputStatusPath{match[1].str(), match[2].str(), match[3].str()};
}

// Turns a result into text, so that two results compare, and a failure prints, as one string.
// PrintToString() quotes the board and escapes its control bytes; the pattern lets only digits
// into slot and input.
std::string Shown(const std::optional<InputStatusPath>& path) {
  if (!path) return "none";
  return "board " + ::testing::PrintToString(path->board) + ", slot " + path->slot + ", input " +
         path->input;
}

// Puts the line to both parsers, whichever it was made for, so a line of one kind also checks what
// the other makes of it.
void ExpectSameAsRegex(const std::string& line) {
  EXPECT_EQ(ParseBoardTypeLine(line), BoardTypeByRegex(line))
      << "line " << ::testing::PrintToString(line);
  EXPECT_EQ(Shown(ParseInputStatusLine(line)), Shown(InputStatusByRegex(line)))
      << "line " << ::testing::PrintToString(line);
}

TEST(StatusLines, TakeApartTheLinesTheDeviceKnows) {
  EXPECT_EQ(ParseBoardTypeLine("status.device_info.slot[1].board_type"), "1");
  EXPECT_EQ(ParseBoardTypeLine("status.device_info.slot[-01].board_type"), "-01");
  EXPECT_EQ(ParseBoardTypeLine("status.device_info.slot[].board_type"), std::nullopt);
  EXPECT_EQ(ParseBoardTypeLine("status.device_info.slot[-].board_type"), std::nullopt);
  EXPECT_EQ(ParseBoardTypeLine("status.device_info.slot[1 ].board_type"), std::nullopt);
  EXPECT_EQ(ParseBoardTypeLine("status.device_info.slot[1].board_type "), std::nullopt);
  EXPECT_EQ(ParseBoardTypeLine("status.device_info.slot[1]"), std::nullopt);

  EXPECT_EQ(Shown(ParseInputStatusLine("status.sio1.input_2")), "board \"sio\", slot 1, input 2");
  EXPECT_EQ(Shown(ParseInputStatusLine("status.ethernet03.input_10")),
            "board \"ethernet\", slot 03, input 10");
  // The slot is every digit before ".input_": the board never ends in one.
  EXPECT_EQ(Shown(ParseInputStatusLine("status.k7ser123.input_4")),
            "board \"k7ser\", slot 123, input 4");
  // With ".input_" twice, the last one counts, because the line must end in digits right after it;
  // the earlier one falls into the board.
  EXPECT_EQ(Shown(ParseInputStatusLine("status.a.input_1b2.input_3")),
            "board \"a.input_1b\", slot 2, input 3");
  EXPECT_EQ(Shown(ParseInputStatusLine("status.1.input_2")), "none");    // no board
  EXPECT_EQ(Shown(ParseInputStatusLine("status.sio.input_2")), "none");  // no slot
  EXPECT_EQ(Shown(ParseInputStatusLine("status.sio1.input_")), "none");  // no input
  EXPECT_EQ(Shown(ParseInputStatusLine("status.sio1.input_2 ")), "none");
  // A carriage return is refused inside the board but accepted as its last character, since only
  // that place is matched by [^0-9] rather than ".".
  EXPECT_EQ(Shown(ParseInputStatusLine("status.s\rio1.input_2")), "none");
  EXPECT_EQ(Shown(ParseInputStatusLine("status.sio\r1.input_2")),
            "board \"sio\\r\", slot 1, input 2");
}

// Pieces that the two patterns are made of, and bytes near their classes.
const std::vector<std::string> kPieces = {"status.",
                                          "device_info.slot[",
                                          "].board_type",
                                          ".input_",
                                          "sio",
                                          "-",
                                          "0",
                                          "9",
                                          "12",
                                          "x",
                                          ".",
                                          "[",
                                          "]",
                                          "_",
                                          "/",
                                          ":",
                                          "\r",
                                          "\n",
                                          std::string(1, '\0'),
                                          "\xff"};

TEST(StatusLines, AgreeWithTheRegexOnLinesMadeOfTheirPieces) {
  // Every line "status." followed by up to three pieces, and a fixed random sample of longer
  // ones (xorshift, so that a failure can be repeated).
  std::size_t lines = 0;
  // The 20 pieces give 20 * 20 * 20 * 2 = 16000 counted lines. Three pieces after the prefix
  // suffice for a board type line ("device_info.slot[", "12", "].board_type"), but an input line
  // needs four ("sio", "9", ".input_", "12"), so its matches come from the random lines below.
  for (const auto& a : kPieces) {
    ExpectSameAsRegex("status." + a);
    for (const auto& b : kPieces) {
      ExpectSameAsRegex("status." + a + b);
      for (const auto& c : kPieces) {
        ExpectSameAsRegex("status." + a + b + c);
        ExpectSameAsRegex(a + b + c);
        lines += 2;
      }
    }
  }
  vqttest::Xorshift next(88172645u);
  for (int round = 0; round < 20000; ++round) {
    // About one line in eight gets no prefix here; one to six pieces follow.
    std::string line = next() % 8 == 0 ? "" : "status.";
    for (std::uint32_t n = 1 + next() % 6; n > 0; --n) line += kPieces[next() % kPieces.size()];
    ExpectSameAsRegex(line);
    ++lines;
  }
  // Holds only when the nested loops added lines too: the random ones alone make exactly 20000.
  EXPECT_GT(lines, 20000u);
}

TEST(StatusLines, LongLinesAreTakenApartOnASmallStack) {
  const std::string digits(1000000, '7');
  const std::string letters(1000000, 'a');
  std::optional<std::string> slot_text;
  std::optional<InputStatusPath> long_board, long_slot, long_input, no_match;
  auto parse = [&] {
    slot_text = ParseBoardTypeLine("status.device_info.slot[" + digits + "].board_type");
    long_board = ParseInputStatusLine("status." + letters + "1.input_2");
    long_slot = ParseInputStatusLine("status.sio" + digits + ".input_2");
    long_input = ParseInputStatusLine("status.sio1.input_" + digits);
    // Fits the pattern up to its last character, so a matcher working from the front finds the
    // misfit only after about three million characters.
    no_match = ParseInputStatusLine("status." + letters + digits + ".input_" + digits + "x");
  };
  // Only the parsing runs on the small stack, where a nested call for each character would
  // overflow; std::regex is left out, as it may itself recurse with the length of the line.
  vqttest::RunOnStackOf(vqttest::kSmallStackBytes, parse);
  EXPECT_EQ(slot_text, digits);
  ASSERT_TRUE(long_board);
  EXPECT_EQ(long_board->board, letters);
  ASSERT_TRUE(long_slot);
  EXPECT_EQ(long_slot->slot, digits);
  ASSERT_TRUE(long_input);
  EXPECT_EQ(long_input->input, digits);
  EXPECT_FALSE(no_match);
}

}  // namespace
