// `vqtcli input` with names of up to a megabyte: the exit status and the sentence of a short
// name of the same shape, and no command to the service. A name that long cannot be one
// argument (Linux allows 128 KiB), so it comes on standard input ("-"); the longest name an
// argument can hold is tried as an argument.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/test_service.h"

namespace {

using vqttest::ProgramResult;

constexpr int kSuccess = 0;
constexpr int kBadName = 5;
// One argument may hold 32 pages less its terminating NUL; leave room for a short tail.
constexpr std::size_t kArgumentDigits = 128 * 1024 - 16;
constexpr std::size_t kStandardInputDigits = 1000000;
// The most bytes of a value that a sentence shows.
constexpr std::size_t kShownBytes = 128;

class LongInputNamesToolTest : public ::testing::Test {
 protected:
  LongInputNamesToolTest() : service_(Device()) {}

  static vqtsim::ServiceOptions Device() {
    vqtsim::ServiceOptions options;
    options.device.cards = {{1, "K7SER"}};
    options.device.inputs = {{{1, 2}, "high"}};
    return options;
  }

  ProgramResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> all = {"--socket", service_.path()};
    all.insert(all.end(), args.begin(), args.end());
    return vqttest::RunProgram(VQTCLI_TOOL_PATH, all, input, {"-VQT_CLI_SOCKET"});
  }

  // A bad name: nothing on standard output, the one sentence of a bad input name, which shows
  // at most the name's first 128 bytes and then its length.
  static void ExpectBadName(const ProgramResult& r, const std::string& name) {
    EXPECT_EQ(r.status, kBadName);
    EXPECT_EQ(r.out, "");
    const std::string shown = name.size() <= kShownBytes
                                  ? "\"" + name + "\""
                                  : "\"" + name.substr(0, kShownBytes) + "\"... (" +
                                        std::to_string(name.size()) + " bytes)";
    EXPECT_EQ(r.err, "vqtcli: " + shown +
                         " is not an input name: write it as SLOT.INPUT, for example 1.2\n");
  }

  vqttest::TestService service_;
};

TEST_F(LongInputNamesToolTest, StandardInputNamesTheInput) {
  const ProgramResult r = Run({"input", "-"}, "1.2\n");
  EXPECT_EQ(r.status, kSuccess) << r.err;
  EXPECT_EQ(r.out, "high\n");
  EXPECT_EQ(service_.Commands(), (std::vector<std::string>{"status.device_info.slot[1].board_type",
                                                           "status.sio1.input_2"}));
}

TEST_F(LongInputNamesToolTest, LongNamesFailLikeShortOnesWithoutACommand) {
  const std::string argument_digits(kArgumentDigits, '7');
  const std::string input_digits(kStandardInputDigits, '7');
  // Each shape: the slot does not fit an int; the name fails the pattern.
  for (const std::string tail : {".1", "x"}) {
    SCOPED_TRACE("digits followed by " + tail);
    ExpectBadName(Run({"input", "99999999999" + tail}), "99999999999" + tail);
    ExpectBadName(Run({"input", argument_digits + tail}), argument_digits + tail);
    ExpectBadName(Run({"input", "-"}, input_digits + tail + "\n"), input_digits + tail);
  }
  EXPECT_TRUE(service_.Commands().empty()) << "the service saw a command";
}

TEST_F(LongInputNamesToolTest, StandardInputBeyondItsBoundIsRefusedWithoutReadingOn) {
  // One byte past the 16 MiB bound, with more behind it that the tool must not wait for.
  const std::string input((std::size_t{16} << 20) + 2 + 65536, '7');
  const ProgramResult r = Run({"input", "-"}, input);
  EXPECT_EQ(r.status, kBadName);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "vqtcli: the input name on standard input is longer than 16777216 bytes\n");
  EXPECT_TRUE(service_.Commands().empty()) << "the service saw a command";
}

}  // namespace
