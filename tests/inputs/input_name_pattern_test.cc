// The input name pattern: whole-name match of "^\d+.\d+$".
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "inputs/input_name_pattern.h"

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
      << "name '" << GetParam().name << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputNamePatternTest,
    ::testing::Values(NameCase{"1.2", true}, NameCase{"01.02", true}, NameCase{"3.10", true},
                      NameCase{"99999999999.1", true},
                      // The unescaped "." admits any character but CR and LF.
                      NameCase{"1x2", true}, NameCase{"1;2", true}, NameCase{"123", true},
                      NameCase{"", false}, NameCase{"1", false}, NameCase{"1.", false},
                      NameCase{".2", false}, NameCase{"1.2.3", false}, NameCase{"1..2", false},
                      NameCase{" 1.2", false}, NameCase{"1.2 ", false}, NameCase{"a.b", false},
                      NameCase{"-1.2", false}, NameCase{"1\n2", false}, NameCase{"1\r2", false},
                      // A full match: a trailing line break is not swallowed by "$".
                      NameCase{"1.2\n", false}, NameCase{"\n1.2", false}));

}  // namespace
