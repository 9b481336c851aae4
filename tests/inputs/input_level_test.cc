// Which status replies are an input level.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "inputs/input_level.h"

namespace {

// Checks IsInputLevel against a table in which only the exact texts "high" and "low" are levels,
// while other case, added whitespace, a digit, a prefix or an empty reply is refused. One
// parameterised body compares each row's verdict.
struct LevelCase {
  std::string reply;
  bool level;
  // Names the case by its input text in the test list.
  friend void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.reply);
  }
};

class InputLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(InputLevelTest, AcceptsExactlyHighAndLow) {
  EXPECT_EQ(vqtcli::IsInputLevel(GetParam().reply), GetParam().level);
}

// The rows with line breaks require an untrimmed comparison: "high\n" contains the word and must
// still be refused.
INSTANTIATE_TEST_SUITE_P(Cases, InputLevelTest,
                         ::testing::Values(LevelCase{"high", true}, LevelCase{"low", true},
                                           LevelCase{"High", false}, LevelCase{"LOW", false},
                                           LevelCase{"high ", false}, LevelCase{"high\n", false},
                                           LevelCase{"\nlow", false}, LevelCase{"1", false},
                                           LevelCase{"", false}, LevelCase{"hi", false}));

}  // namespace
