// The escapes of texts given on the command line, both ways: a default shown in the help as
// Escape writes it reads back, through Unescape, as the text itself.
#include "sim/escapes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EscapeCase {
  std::string text;
  std::string escaped;
};

class Escapes : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, WrittenAsTheCommandLineTakesThem) {
  EXPECT_EQ(vqtsim::Escape(GetParam().text), GetParam().escaped);
  EXPECT_EQ(vqtsim::Unescape(GetParam().escaped), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Escapes,
    testing::Values(EscapeCase{"", ""}, EscapeCase{"Device CLI ready.\n", "Device CLI ready.\\n"},
                    EscapeCase{"\ncli> ", "\\ncli> "}, EscapeCase{"a\r\tb", "a\\r\\tb"},
                    EscapeCase{"C:\\x41", "C:\\\\x41"}, EscapeCase{std::string("\0", 1), "\\0"},
                    EscapeCase{"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
                    EscapeCase{"gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f"}));

}  // namespace
