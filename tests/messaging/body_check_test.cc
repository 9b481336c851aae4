// Bodies that would end early at the service, or be cut by the transport.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "messaging/body_check.h"

namespace {

const char kMailEnd[] = "-----END mail-----";
const char kSmsEnd[] = "-----END sms-----";

struct BodyCase {
  std::string body;
  const char* end_marker;
  bool safe;
  // Names the case by its input text in the test list.
  friend void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.body);
  }
};

class BodyCheckTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BodyCheckTest, RefusesNulAndEndMarkerLines) {
  const BodyCase& c = GetParam();
  EXPECT_EQ(vqtcli::IsSafeBody(c.body, c.end_marker), c.safe) << "body '" << c.body << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyCheckTest,
    ::testing::Values(
        BodyCase{"", kMailEnd, true}, BodyCase{"T", kMailEnd, true},
        BodyCase{"L1\nL2", kMailEnd, true}, BodyCase{"ends\n", kMailEnd, true},
        BodyCase{"\n\n", kMailEnd, true}, BodyCase{"a\r\nb\r\n", kMailEnd, true},
        // Near misses of the marker are ordinary lines.
        BodyCase{" -----END mail-----", kMailEnd, true},
        BodyCase{"-----END mail----- ", kMailEnd, true},
        BodyCase{"x-----END mail-----", kMailEnd, true},
        BodyCase{"-----END mail-----\r\r", kMailEnd, true},
        BodyCase{"-----END mail-----", kSmsEnd, true},
        BodyCase{"-----END sms-----", kMailEnd, true},
        // The first line follows the BEGIN marker on the text line; it counts as well.
        BodyCase{"-----END mail-----", kMailEnd, false},
        BodyCase{"-----END mail-----\nrest", kMailEnd, false},
        BodyCase{"a\n-----END mail-----", kMailEnd, false},
        BodyCase{"a\n-----END mail-----\n", kMailEnd, false},
        BodyCase{"a\n-----END mail-----\r\nb", kMailEnd, false},
        BodyCase{"a\nb\n-----END sms-----\r", kSmsEnd, false},
        BodyCase{std::string("a\0b", 3), kMailEnd, false},
        BodyCase{std::string("a\n\0", 3), kSmsEnd, false}));

}  // namespace
