// State words: exact byte-for-byte comparison, and the change line built from them.
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/outputs.h>

#include "outputs/change_line.h"

namespace {

struct WordCase {
  std::string word;
  // A pointer rather than a string, so that a refused word is marked by null and cannot be
  // confused with an expected line.
  const char* change_line;  // null: InvalidOutputStateException
  // Names the case by its input text in the test list.
  friend void PrintTo(const WordCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.word);
  }
};

class StateWordTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(StateWordTest, PredicatesAndChangeLineAgree) {
  const WordCase& c = GetParam();
  OutputState state(c.word);
  // The predicates are compared with plain string equality, so a word other than the three must
  // answer false to all of them.
  EXPECT_EQ(state.isOpen(), c.word == "open");
  EXPECT_EQ(state.isClose(), c.word == "close");
  EXPECT_EQ(state.isToggle(), c.word == "toggle");
  if (c.change_line != nullptr) {
    // The left side is a std::string, so the contents are compared, not the pointers.
    EXPECT_EQ(vqtcli::OutputChangeLine(state), c.change_line);
  } else {
    EXPECT_THROW(vqtcli::OutputChangeLine(state), InvalidOutputStateException);
  }
  // Checked after both outcomes, so a refused word must also be left as it was.
  EXPECT_EQ(state.state, c.word) << "building the line leaves the state alone";
}

// "opened" and "clos" rule out prefix matching in either direction, and the other refused words
// rule out folding case or trimming. Refusing "open\n" also keeps a line break out of the change
// line, where it would start a second command.
INSTANTIATE_TEST_SUITE_P(Cases, StateWordTest,
                         ::testing::Values(WordCase{"open", "help.debug.output.change=open"},
                                           WordCase{"close", "help.debug.output.change=close"},
                                           WordCase{"toggle", "help.debug.output.change=toggle"},
                                           WordCase{"Open", nullptr}, WordCase{"CLOSE", nullptr},
                                           WordCase{" open", nullptr}, WordCase{"toggle ", nullptr},
                                           WordCase{"opened", nullptr}, WordCase{"clos", nullptr},
                                           WordCase{"open\n", nullptr}, WordCase{"", nullptr}));

TEST(OutputStateTest, SetOutputStateReplacesTheWord) {
  // Starts from a valid word, so a setter that did nothing would still give a well-formed line.
  // The checks below therefore look for the old word's absence as well as the new one's presence.
  OutputState state("open");
  state.setOutputState("toggle");
  EXPECT_FALSE(state.isOpen());
  EXPECT_TRUE(state.isToggle());
  // The line is built from the word held at the time of the call, so it follows the change.
  EXPECT_EQ(vqtcli::OutputChangeLine(state), "help.debug.output.change=toggle");
}

}  // namespace
