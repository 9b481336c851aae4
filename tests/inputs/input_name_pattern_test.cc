// The input name pattern: whole-name match of "^\d+.\d+$", judged without std::regex. The
// tests hold std::regex as the reference the matcher must agree with.
#include <cstdint>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inputs/input_name_pattern.h"
#include "tests/support/small_stack.h"
#include "tests/support/xorshift.h"

namespace {

struct NameCase {
  std::string name;
  bool matches;
  // Names the case by its input text in the test list.
  friend void PrintTo(const NameCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.name);
  }
};

class InputNamePatternTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(InputNamePatternTest, MatchesWholeName) {
  EXPECT_EQ(vqtcli::MatchesInputNamePattern(GetParam().name), GetParam().matches)
      << "name " << ::testing::PrintToString(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, InputNamePatternTest,
    ::testing::Values(NameCase{"1.2", true}, NameCase{"01.02", true}, NameCase{"3.10", true},
                      NameCase{"002.07", true}, NameCase{"99999999999.1", true},
                      // The unescaped "." admits any character but CR and LF.
                      NameCase{"1x2", true}, NameCase{"1;2", true}, NameCase{"123", true},
                      NameCase{"0000", true}, NameCase{"1/2", true}, NameCase{"1:2", true},
                      NameCase{"", false}, NameCase{"1", false}, NameCase{"12", false},
                      NameCase{"1.", false}, NameCase{".2", false}, NameCase{".", false},
                      NameCase{"1.2.3", false}, NameCase{"1..2", false}, NameCase{" 1.2", false},
                      NameCase{"1.2 ", false}, NameCase{"a.b", false}, NameCase{"1.b", false},
                      NameCase{"a.2", false}, NameCase{"-1.2", false}, NameCase{"+1.2", false},
                      NameCase{"1.-2", false}, NameCase{"1\n2", false}, NameCase{"1\r2", false},
                      // A full match: a trailing line break is not swallowed by "$".
                      NameCase{"1.2\n", false}, NameCase{"\n1.2", false},
                      NameCase{"1.2\r\n", false}, NameCase{"1.2\r", false},
                      // Digits are ASCII 0-9 only: the bytes beside them do not count.
                      NameCase{"/.2", false}, NameCase{":.2", false}, NameCase{"1./", false},
                      NameCase{"1.:", false}));

// A border byte in every position of a short name: only the separator's place admits it, and
// there every byte but LF and CR.
std::vector<NameCase> BorderByteCases() {
  struct Border {
    char byte;
    bool separates;  // whether it may stand between the two digit runs
  };
  const Border borders[] = {{'\x00', true},
                            {'\x0d', false},
                            {'\x0a', false},
                            {static_cast<char>(0x80), true},
                            {static_cast<char>(0xff), true}};
  std::vector<NameCase> cases;
  for (const Border& border : borders) {
    const std::string b(1, border.byte);
    cases.push_back({b + "1.2", false});                 // before the name
    cases.push_back({"1.2" + b, false});                 // after it
    cases.push_back({b + ".2", false});                  // in place of the slot digits
    cases.push_back({"1." + b, false});                  // in place of the input digits
    cases.push_back({"1" + b + "2", border.separates});  // in place of the separator
    cases.push_back({"12" + b + "34", border.separates});
    cases.push_back({"1" + b + ".2", false});  // beside the separator: two non-digits
    cases.push_back({"1." + b + "2", false});
    cases.push_back({b + "12", false});  // all digits but the first, the last
    cases.push_back({"12" + b, false});
    cases.push_back({b, false});
    cases.push_back({b + b + b, false});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(BorderBytes, InputNamePatternTest, ::testing::ValuesIn(BorderByteCases()));

// The reference: the pattern as std::regex reads it, ECMAScript, whole-name match.
bool RegexMatches(const std::string& name) {
  static const std::regex kPattern("^\\d+.\\d+$", std::regex::ECMAScript);
  return std::regex_match(name, kPattern);
}

// Bytes around each class the pattern distinguishes: digits and their ASCII neighbours, the
// full stop, the line breaks, NUL, a letter and the two ends of the high half.
const char kAlphabet[] = {'0', '9', '/', ':', '.', 'x', '\n', '\r', '\0', '\x80', '\xff'};

TEST(InputNamePatternAgainstRegex, AgreesOnEveryShortName) {
  constexpr std::size_t kLetters = sizeof(kAlphabet);
  std::size_t compared = 0;
  for (std::size_t length = 0; length <= 4; ++length) {
    std::vector<std::size_t> digits(length, 0);  // the name as a number in base kLetters
    while (true) {
      std::string name;
      for (std::size_t d : digits) name += kAlphabet[d];
      ASSERT_EQ(vqtcli::MatchesInputNamePattern(name), RegexMatches(name))
          << "name " << ::testing::PrintToString(name);
      ++compared;
      std::size_t i = 0;
      while (i < length && ++digits[i] == kLetters) digits[i++] = 0;
      if (i == length) break;
    }
  }
  EXPECT_EQ(compared, 1 + 11 + 11 * 11 + 11 * 11 * 11 + 11 * 11 * 11 * 11);
}

TEST(InputNamePatternAgainstRegex, AgreesOnLongerMostlyDigitNames) {
  // A fixed sequence (xorshift), so that a failure can be repeated. Digits with none, one or
  // two other bytes at random places, so that many names come near a match.
  vqttest::Xorshift next(2463534242u);
  int matching = 0;
  constexpr int kNames = 20000;
  for (int round = 0; round < kNames; ++round) {
    std::string name(3 + next() % 20, '0');
    for (char& c : name) c = static_cast<char>('0' + next() % 10);
    for (std::uint32_t others = next() % 3; others > 0; --others) {
      name[next() % name.size()] = kAlphabet[2 + next() % (sizeof(kAlphabet) - 2)];
    }
    const bool expected = RegexMatches(name);
    matching += expected ? 1 : 0;
    ASSERT_EQ(vqtcli::MatchesInputNamePattern(name), expected)
        << "name " << ::testing::PrintToString(name);
  }
  // Both outcomes were well represented.
  EXPECT_GT(matching, kNames / 5);
  EXPECT_LT(matching, kNames * 4 / 5);
}

TEST(InputNamePatternLongNames, AreJudgedOnASmallStack) {
  const std::string digits(1000000, '7');
  const std::vector<NameCase> cases = {
      {digits + ".1", true},   {digits + "x", false},         {digits, true},
      {"1." + digits, true},   {digits + "." + digits, true}, {digits + ".\n", false},
      {digits + "\n1", false}, {digits + ".1.", false},       {"x" + digits, false}};
  std::vector<int> results;
  auto judge = [&] {
    for (const NameCase& c : cases) results.push_back(vqtcli::MatchesInputNamePattern(c.name));
  };
  vqttest::RunOnStackOf(vqttest::kSmallStackBytes, judge);
  ASSERT_EQ(results.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(results[i] != 0, cases[i].matches)
        << "case " << i << ", " << cases[i].name.size() << " bytes";
  }
}

}  // namespace
