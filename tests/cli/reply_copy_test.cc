/*
 * Checks how a reply's bytes get into a string: which lengths and distances between target and
 * source choose the block copy, that the block copy writes exactly the range asked for, and that
 * the finished string matches at sizes on both sides of the length limits. The tests of the choice
 * and of the block copy are built only where VQTCLI_X86_64_GLIBC is set.
 */
#include "cli/reply_copy.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vqtcli {
namespace {

#if VQTCLI_X86_64_GLIBC

TEST(ReplyCopyTest, BlockCopyOnlyAtAShortForwardDistanceForMidSizedReplies) {
  alignas(4096) static char page[3 * 4096];
  // One page and 16 bytes in, so that the target at distance 16 - 4096, page + 32, still lies
  // inside the array.
  const char* from = page + 4096 + 16;
  struct Case {
    std::ptrdiff_t distance;
    std::size_t len;
    bool blocks;
  } cases[] = {
      {16, 65536, true},         // heap neighbours 16 bytes apart modulo a page
      {16 - 4096, 65536, true},  // the same distance a page earlier
      {1, 4096, true},
      {31, 4096, true},
      {0, 65536, false},  // same offset in the page
      {32, 65536, false},
      {-16, 65536, false},
      {16, 2047, false},  // small: vector moves anyway
      {16, 2048, true},
      {16, 1024 * 1024, true},
      {16, 1024 * 1024 + 1, false},  // large: zeroing the string first would cost more
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CopiesInBlocks(from + c.distance, from, c.len), c.blocks)
        << "distance " << c.distance << " length " << c.len;
  }
}

TEST(ReplyCopyTest, BlockCopyIsExactForEveryLengthAndAlignment) {
  std::string source;
  for (int i = 0; i < 400; ++i) source += static_cast<char>(i * 7 + 1);
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t len = 0; len <= 300; ++len) {
      // The 16 spare bytes leave at least 9 marks behind the copy even at offset 7, so a write
      // past either end shows.
      std::vector<char> target(len + 16, '#');
      CopyInBlocks(target.data() + offset, source.data() + 3, len);
      ASSERT_EQ(std::string(target.data() + offset, len), source.substr(3, len))
          << "length " << len << " offset " << offset;
      // Nothing written past the end.
      for (std::size_t i = offset + len; i < target.size(); ++i) ASSERT_EQ(target[i], '#');
      for (std::size_t i = 0; i < offset; ++i) ASSERT_EQ(target[i], '#');
    }
  }
}

#endif  // VQTCLI_X86_64_GLIBC

TEST(ReplyCopyTest, CopyReplyHoldsTheTextWhateverItsSize) {
  // Both edges of the block range are covered: 2048 is its smallest length, 1024 * 1024 + 1 the
  // first one above it.
  for (std::size_t len : {0u, 15u, 2048u, 65537u, 1024u * 1024u + 1u}) {
    std::string text(len, 'x');
    for (std::size_t i = 0; i < len; i += 997) text[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(CopyReply(text.data(), len), text) << "length " << len;
  }
}

}  // namespace
}  // namespace vqtcli
