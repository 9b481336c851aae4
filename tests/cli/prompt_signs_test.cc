// The signs that an answer to the empty line holds more than the prompt.
#include "cli/prompt_signs.h"

#include <string>

#include <gtest/gtest.h>

namespace vqtcli {
namespace {

bool Signed(const std::string& text) { return MayHoldMoreThanThePrompt(text.data(), text.size()); }

TEST(PromptSignsTest, PromptsAsServicesGiveThemShowNoSign) {
  for (const char* prompt : {"\ncli> ", "$ ", "# ", "sqlite> ", "(dev) ", "(Cmd) ", ">>> ",
                             "user@host:~$ ", "\x1b[1;32mrouter\x1b[0m# ", "x", "ab"}) {
    EXPECT_FALSE(Signed(prompt)) << prompt;
  }
}

// The greeting "Device CLI ready.\n", its prompt "\ncli> ", and the answer's prompt, with the
// drain ended at each point of the greeting and its prompt: every rest shows a sign.
TEST(PromptSignsTest, EveryRestOfTheGreetingWithTheAnswerShowsASign) {
  const std::string prompt = "\ncli> ";
  const std::string greeting = "Device CLI ready.\n" + prompt;
  for (std::size_t drained = 0; drained < greeting.size(); ++drained) {
    EXPECT_TRUE(Signed(greeting.substr(drained) + prompt)) << "drained " << drained;
  }
}

TEST(PromptSignsTest, RepeatedTailsAndBordersOfEveryLength) {
  EXPECT_TRUE(Signed("aa"));
  EXPECT_TRUE(Signed("xyz> > "));
  EXPECT_TRUE(Signed("> x> "));       // begins with what it ends with
  EXPECT_FALSE(Signed("> x"));
  EXPECT_FALSE(Signed(""));
  const std::string longest = std::string(kLongestSignedPrompt - 1, 'p') + "q";
  EXPECT_TRUE(Signed("rest" + longest + longest));
  EXPECT_FALSE(Signed("rest" + longest + "p" + longest + "p")) << "longer than it looks for";
}

// A text too long to be a prompt is looked at only for a repeated tail of up to
// kLongestSignedPrompt bytes: the look stays short.
TEST(PromptSignsTest, LongTextsAreLookedAtOnlyAtTheirTail) {
  std::string flood(4 * kLongestSignedPrompt, 'a');
  flood += "b";
  EXPECT_FALSE(Signed(flood + "cd")) << "no border looked for in so long a text";
  EXPECT_TRUE(Signed(flood + "cdcd"));
}

}  // namespace
}  // namespace vqtcli
