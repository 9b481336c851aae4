// The splitter's field rule, case by case.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/string_splitter.h>

namespace {

struct SplitCase {
  std::string text;
  char separator;
  std::vector<std::string> fields;
  // Names the case by its input text in the test list.
  friend void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text);
  }
};

class SplitStringTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTest, GivesFieldsInTextOrder) {
  const SplitCase& c = GetParam();
  StringSplitter splitter;
  EXPECT_EQ(splitter.splitString(c.text, c.separator), c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitStringTest,
    ::testing::Values(SplitCase{"", '.', {}}, SplitCase{"12", '.', {"12"}},
                      SplitCase{"1.2", '.', {"1", "2"}}, SplitCase{"1.", '.', {"1"}},
                      SplitCase{".2", '.', {"", "2"}}, SplitCase{"1..2", '.', {"1", "", "2"}},
                      SplitCase{".", '.', {""}}, SplitCase{"..", '.', {"", ""}},
                      SplitCase{"1.2.", '.', {"1", "2"}}, SplitCase{" 1 . 2 ", '.', {" 1 ", " 2 "}},
                      SplitCase{"1;2", '.', {"1;2"}}, SplitCase{"a;b", ';', {"a", "b"}},
                      // Line breaks and NULs are ordinary bytes of a field.
                      SplitCase{"a;b\n", ';', {"a", "b\n"}},
                      SplitCase{std::string("a\0b;c", 5), ';', {std::string("a\0b", 3), "c"}},
                      // The separator is compared as a byte, also above 0x7f.
                      SplitCase{"a\xff"
                                "b",
                                '\xff',
                                {"a", "b"}}));

}  // namespace
