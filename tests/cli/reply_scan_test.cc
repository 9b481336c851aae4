#include "cli/socket_read.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace vqtcli {
namespace {

std::size_t Find(const std::string& text, std::size_t old_len, const std::string& term) {
  return FindTerminator(text.data(), text.size(), old_len, term.data(), term.size());
}

TEST(FindTerminatorTest, FindsFirstOccurrenceInWholeText) {
  EXPECT_EQ(Find("abc> def> ", 0, "> "), 3u);
  EXPECT_EQ(Find("no prompt here", 0, "> "), kNotFound);
  EXPECT_EQ(Find("", 0, "> "), kNotFound);
  EXPECT_EQ(Find(">", 0, "> "), kNotFound);
}

TEST(FindTerminatorTest, EmptyTerminatorMatchesAtOnce) {
  EXPECT_EQ(Find("", 0, ""), 0u);
  EXPECT_EQ(Find("abc", 2, ""), 0u);
}

TEST(FindTerminatorTest, FindsOccurrenceSplitAcrossOldAndNewBytes) {
  // "cli> " where the old text ended after "cl".
  EXPECT_EQ(Find("reply\ncli> ", 8, "\ncli> "), 5u);
  // One byte of the terminator in the old text.
  EXPECT_EQ(Find("xx\ncli> ", 3, "\ncli> "), 2u);
}

TEST(FindTerminatorTest, SearchesOnlyWhereANewOccurrenceCanStart) {
  // An occurrence wholly inside the old text is, by contract, not there: the search does not
  // look at it again, so the later one is reported.
  EXPECT_EQ(Find("> abcdef> ", 8, "> "), 8u);
}

TEST(FindTerminatorTest, AgreesWithAPlainSearchOnTextsDenseWithTheTerminatorsBytes) {
  // Small alphabets make false candidates common; long runs of one byte push the search past
  // its allowance for candidates, onto the fallback.
  const std::string terminators[] = {"\nbench> ", "#", "ab", "aab", "aaaa", "a#a", "\n\n"};
  std::mt19937 random(7);
  for (const std::string& term : terminators) {
    for (int round = 0; round < 300; ++round) {
      const std::string alphabet = round % 3 == 0 ? term : term + "x\n";
      std::string text;
      const std::size_t len = random() % (round < 200 ? 64 : 20000);
      for (std::size_t i = 0; i < len; ++i) text += alphabet[random() % alphabet.size()];
      const std::size_t old_len = len == 0 ? 0 : random() % (len + 1);
      // The contract: no occurrence ends within the old text. Measure from where one could.
      const std::size_t from = old_len >= term.size() - 1 ? old_len - (term.size() - 1) : 0;
      const std::size_t old_end = text.find(term);
      if (old_end != std::string::npos && old_end + term.size() <= old_len) continue;
      const std::size_t expected = text.find(term, from);
      EXPECT_EQ(Find(text, old_len, term), expected == std::string::npos ? kNotFound : expected)
          << "terminator '" << term << "' text length " << len << " old " << old_len;
    }
  }
}

TEST(FindTerminatorTest, LongRunOfTheKeyByteStillFindsTheTerminatorAtTheEnd) {
  std::string text(1 << 20, '>');
  text += "\nbench> ";
  EXPECT_EQ(Find(text, 0, "\nbench> "), std::size_t{1} << 20);
  EXPECT_EQ(Find(std::string(1 << 20, '>'), 0, "\nbench> "), kNotFound);
}

TEST(BytesConsumedTest, ConsumesUpToTheEndOfTheMatchingChunk) {
  struct Case {
    std::size_t block, match_end, consumed;
  } cases[] = {
      {50, 50, 50},     // match ends the block
      {300, 10, 100},   // behind the match in its chunk: dropped; the rest stays
      {300, 100, 100},  // match ends exactly on a chunk boundary
      {300, 101, 200},  // one byte into the second chunk
      {150, 120, 150},  // the last chunk is short
      {300, 0, 100},    // an empty terminator still costs the first chunk
      {40, 0, 40},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BytesConsumedThroughMatch(c.block, c.match_end), c.consumed)
        << "block " << c.block << " match_end " << c.match_end;
  }
}

}  // namespace
}  // namespace vqtcli
