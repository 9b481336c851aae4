// Which values stay inside one CLI line, as the library judges them and as hosts ask.
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <vqtcli/transport.h>

#include "util/one_line_field.h"

namespace {

struct FieldCase {
  std::string value;
  bool one_line;
  // Names the case by its input text in the test list.
  friend void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.value);
  }
};

class OneLineFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(OneLineFieldTest, RefusesCrLfAndNul) {
  EXPECT_EQ(vqtcli::IsOneLineField(GetParam().value), GetParam().one_line);
  EXPECT_EQ(isOneLineText(GetParam().value), GetParam().one_line) << "the public rule is the same";
}

INSTANTIATE_TEST_SUITE_P(Cases, OneLineFieldTest,
                         ::testing::Values(FieldCase{"", true}, FieldCase{"out1", true},
                                           FieldCase{" a\tb;c=d ", true},
                                           FieldCase{"\x7f\xff", true}, FieldCase{"a\nb", false},
                                           FieldCase{"a\rb", false}, FieldCase{"ab\n", false},
                                           FieldCase{"\r", false},
                                           FieldCase{std::string("a\0b", 3), false},
                                           FieldCase{std::string(1, '\0'), false}));

}  // namespace
