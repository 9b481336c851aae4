// The checked conversion of a slot text.
#include <climits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "inputs/slot_number.h"

namespace {

// Runs the slot text conversion over a table of texts, each with its verdict and, where it parses,
// the number expected. Each row becomes one test, which checks both the returned bool and the
// output argument. A refused text must leave the output as it was, so the value in those rows is
// never compared.
struct SlotCase {
  std::string text;
  bool parses;
  int value;  // when it parses
  // Names the case by its input text in the test list.
  friend void PrintTo(const SlotCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text);
  }
};

class SlotNumberTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotNumberTest, ParsesDecimalThatFitsAnInt) {
  const SlotCase& c = GetParam();
  // No row expects -12345, so any write by a refused parse shows up below.
  int slot = -12345;
  ASSERT_EQ(vqtcli::ParseSlotNumber(c.text, slot), c.parses) << "text '" << c.text << "'";
  EXPECT_EQ(slot, c.parses ? c.value : -12345) << "a refused text leaves the slot alone";
}

// The limits sit around INT_MAX, 2147483647. 4294967297 is 2^32 + 1, which would wrap to 1 in 32
// bits. Leading zeros don't count towards the size: a million of them before 42 still give 42.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotNumberTest,
    ::testing::Values(SlotCase{"1", true, 1}, SlotCase{"01", true, 1}, SlotCase{"0", true, 0},
                      SlotCase{"00000000000000000007", true, 7},
                      SlotCase{"2147483647", true, INT_MAX}, SlotCase{"2147483648", false, 0},
                      SlotCase{"4294967297", false, 0},
                      SlotCase{"99999999999999999999999", false, 0}, SlotCase{"", false, 0},
                      SlotCase{"-1", false, 0}, SlotCase{"+1", false, 0}, SlotCase{" 1", false, 0},
                      SlotCase{"1a", false, 0}, SlotCase{"2147483640", true, 2147483640},
                      SlotCase{"2147483650", false, 0}, SlotCase{"0002147483647", true, INT_MAX},
                      SlotCase{"1\n", false, 0}, SlotCase{"1\xff", false, 0},
                      SlotCase{std::string(1000000, '0') + "42", true, 42},
                      SlotCase{std::string(1000000, '9'), false, 0}));

}  // namespace
