#include "cli/reply_scan.h"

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
