// What a sentence of vqtcli shows of a value the user gave: the whole value up to the bound
// (128 bytes), else its first 128 bytes and its length. Each value is tried short, exactly at
// the bound, one byte over it, and as long as it can come (2 MiB on standard input, nearly the
// 128 KiB an argument can hold); the sentence is compared whole, and standard error stays that
// one short line.
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace {

using ::testing::HasSubstr;
using vqttest::ProgramResult;

constexpr int kUnreachable = 3;
constexpr int kBadName = 5;
constexpr std::size_t kBound = 128;
constexpr std::size_t kStandardInputLong = std::size_t{2} << 20;
// One argument may hold 32 pages less its terminating NUL; leave room for a short tail.
constexpr std::size_t kArgumentLong = 128 * 1024 - 16;
// The fixed words of the longest sentence below, with room to spare: what standard error may
// hold beyond the value's shown bytes (escaped, they take at most twice as many).
constexpr std::size_t kSentenceWords = 160;

// How a sentence shows a value of `size` bytes whose first bytes, as written in the sentence,
// are `written` (`written` holds the whole value when it is not over the bound).
std::string Shown(const std::string& written, std::size_t size) {
  return size <= kBound ? written : written + "... (" + std::to_string(size) + " bytes)";
}

// One sentence that shows a value: how to run the tool with a value of `size` bytes, and the
// whole of standard error it must give.
struct Shape {
  const char* name;
  std::size_t longest;  // the longest value this way of giving it can carry
  int status;
  std::function<ProgramResult(std::size_t size)> run;
  std::function<std::string(std::size_t size)> err;
};

ProgramResult RunTool(const std::vector<std::string>& args, const std::string& input = "") {
  return vqttest::RunProgram(VQTCLI_TOOL_PATH, args, input,
                             {"VQT_CLI_SOCKET=/nonexistent/cli.socket"});
}

const std::string kNotAnInputName =
    " is not an input name: write it as SLOT.INPUT, for example 1.2\n";

const Shape kShapes[] = {
    // An input name on standard input, ended by a line feed that is not part of it.
    {"input_name_on_standard_input", kStandardInputLong, kBadName,
     [](std::size_t size) {
       return RunTool({"input", "-"}, std::string(size, 'x') + "\n");
     },
     [](std::size_t size) {
       return "vqtcli: " + Shown("\"" + std::string(std::min(size, kBound), 'x') + "\"", size) +
              kNotAnInputName;
     }},
    // An output name that begins with a line break: the bound counts the value's bytes, not
    // the escapes it is written with.
    {"output_name_with_a_line_break", kArgumentLong, kBadName,
     [](std::size_t size) {
       return RunTool({"output", "\n" + std::string(size - 1, 'o'), "open"});
     },
     [](std::size_t size) {
       return "vqtcli: " +
              Shown("\"\\n" + std::string(std::min(size, kBound) - 1, 'o') + "\"", size) +
              " is not an output name: it must be one line and not empty\n";
     }},
    // A raw line that ends with a carriage return: over the bound, the return is cut off.
    {"raw_line_ending_in_a_return", kArgumentLong, kBadName,
     [](std::size_t size) {
       return RunTool({"query", std::string(size - 1, 'q') + "\r"});
     },
     [](std::size_t size) {
       const std::string written =
           size <= kBound ? std::string(size - 1, 'q') + "\\r" : std::string(kBound, 'q');
       return "vqtcli: " + Shown("\"" + written + "\"", size) +
              " is not one CLI line: it holds a line break or a NUL byte\n";
     }},
    // A socket path, shown without quotes.
    {"socket_path", kArgumentLong, kUnreachable,
     [](std::size_t size) {
       return RunTool({"--socket", "/" + std::string(size - 1, 'p'), "query", "x"});
     },
     [](std::size_t size) {
       const char* why =
           size < 108 ? "no such file or directory" : "the path is too long for a UNIX socket";
       return "vqtcli: cannot reach the CLI service at " +
              Shown("/" + std::string(std::min(size, kBound) - 1, 'p'), size) + ": " + why + "\n";
     }},
};

enum class Size { kShort, kAtTheBound, kOneOver, kLongest };

struct ShownCase {
  const Shape* shape;
  Size size;

  std::size_t bytes() const {
    switch (size) {
      case Size::kShort:
        return 5;
      case Size::kAtTheBound:
        return kBound;
      case Size::kOneOver:
        return kBound + 1;
      case Size::kLongest:
        break;
    }
    return shape->longest;
  }
};
void PrintTo(const ShownCase& c, std::ostream* os) {
  *os << c.shape->name << " of " << c.bytes() << " bytes";
}

std::vector<ShownCase> AllCases() {
  std::vector<ShownCase> cases;
  for (const Shape& shape : kShapes) {
    for (Size size : {Size::kShort, Size::kAtTheBound, Size::kOneOver, Size::kLongest}) {
      cases.push_back({&shape, size});
    }
  }
  return cases;
}

class ShownValueTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownValueTest, SentenceShowsAtMostTheBound) {
  const ShownCase& c = GetParam();
  const ProgramResult r = c.shape->run(c.bytes());
  const std::string err = c.shape->err(c.bytes());
  EXPECT_EQ(r.status, c.shape->status);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.size(), err.size());
  EXPECT_LE(r.err.size(), 2 * kBound + kSentenceWords);
  EXPECT_EQ(r.err, err);
}

// Test names: the shape and the value's size in bytes.
std::string CaseName(const ::testing::TestParamInfo<ShownCase>& param) {
  return std::string(param.param.shape->name) + "_" + std::to_string(param.param.bytes());
}

INSTANTIATE_TEST_SUITE_P(Values, ShownValueTest, ::testing::ValuesIn(AllCases()), CaseName);

// A cut never splits a character: a two-byte character across the bound is left out whole.
TEST(ShownValueCutTest, KeepsCharactersWhole) {
  const std::string name = std::string(kBound - 1, 'x') + "\xc3\xa9" + "tail";
  const ProgramResult r = RunTool({"input", name});
  EXPECT_EQ(r.status, kBadName);
  EXPECT_EQ(r.err, "vqtcli: \"" + std::string(kBound - 1, 'x') + "\"... (" +
                       std::to_string(name.size()) + " bytes)" + kNotAnInputName);
}

TEST(ShownValueHelpTest, HelpStatesTheBound) {
  const ProgramResult r = vqttest::RunProgram(VQTCLI_TOOL_PATH, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("It shows at most 128 bytes of any value"));
}

}  // namespace
