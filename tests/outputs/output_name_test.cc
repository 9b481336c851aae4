// Which output names a setter sends, asked of the free function and of the setter's check.
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/outputs.h>

namespace {

// The product layer holds no connection; this makes it instantiable to read its check.
class NameCheck : public VQTOutputSetter {
 public:
  explicit NameCheck(const std::string& name) : VQTOutputSetter(name) {}
  void tryToSetOutputState(const OutputState&) override {}
};

struct NameCase {
  std::string name;
  bool valid;
  // Names the case by its input text in the test list.
  friend void PrintTo(const NameCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.name);
  }
};

class OutputNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputNameTest, IsTheSettersCheck) {
  const NameCase& c = GetParam();
  EXPECT_EQ(isValidOutputName(c.name), c.valid);
  NameCheck check(c.name);
  if (c.valid) {
    EXPECT_NO_THROW(check.checkOutputName());
  } else {
    EXPECT_THROW(check.checkOutputName(), InvalidNameException);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputNameTest,
                         ::testing::Values(NameCase{"relay1", true}, NameCase{" ", true},
                                           NameCase{"a b=c;d", true}, NameCase{"\x7f\xff", true},
                                           NameCase{"", false}, NameCase{"a\nb", false},
                                           NameCase{"relay1\r", false},
                                           NameCase{std::string("a\0b", 3), false}));

}  // namespace
