// The board type table: exact whole-text codes only.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "inputs/board_names.h"

namespace {

// Feeds type texts to BoardNameForType and checks both of its results: the returned bool tells
// whether the type was found, and the string passed in changes only when it was. The BoardCase
// rows supply input and expected name to one parameterised test body, so a new case needs only a
// new row.
struct BoardCase {
  std::string type;
  const char* name;  // null: unknown
  // Names the case by its input text in the test list.
  friend void PrintTo(const BoardCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.type);
  }
};

class BoardNamesTest : public ::testing::TestWithParam<BoardCase> {};

TEST_P(BoardNamesTest, MapsKnownTypesAndLeavesNameOtherwise) {
  const BoardCase& c = GetParam();
  // Starts from a text that no row expects, so a lookup that clears or overwrites the name on a
  // miss is caught: "k7ser" must return false and leave "previous".
  std::string name = "previous";
  EXPECT_EQ(vqtcli::BoardNameForType(c.type, name), c.name != nullptr);
  EXPECT_EQ(name, c.name != nullptr ? c.name : "previous");
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardNamesTest,
                         ::testing::Values(BoardCase{"K7ETH", "ethernet"},
                                           BoardCase{"K7LTE", "lte"}, BoardCase{"K7SER", "sio"},
                                           BoardCase{"k7ser", nullptr}, BoardCase{"K7Ser", nullptr},
                                           BoardCase{" K7SER", nullptr},
                                           BoardCase{"K7SER\n", nullptr},
                                           BoardCase{"K7SE", nullptr}, BoardCase{"K7SERX", nullptr},
                                           BoardCase{"", nullptr}));

}  // namespace
