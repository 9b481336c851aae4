// The reply buffer's size arithmetic in size_t, which is 32 bits wide on the device: a
// reservation that would wrap the size around is refused, instead of succeeding with too
// little room behind the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "cli/reply_buffer.h"

namespace {

using vqtcli::ReplyBuffer;

std::string Released(ReplyBuffer& buffer) {
  char* text = nullptr;
  EXPECT_TRUE(buffer.HandOut(&text, nullptr));
  EXPECT_NE(text, nullptr);
  std::string copy = text != nullptr ? text : "";
  std::free(text);
  return copy;
}

TEST(ReplySizeArithmeticTest, ReservationThatWouldWrapTheSizeIsRefusedAndTheTextKept) {
  ReplyBuffer buffer(ReplyBuffer::kKeepAll);
  ASSERT_TRUE(buffer.ReserveBlock(16));
  std::memcpy(buffer.end(), "kept", 4);
  buffer.Commit(4);
  // 4 bytes held + SIZE_MAX - 4 more + the NUL is SIZE_MAX + 1: zero, once wrapped.
  EXPECT_FALSE(buffer.ReserveBlock(SIZE_MAX - 4));
  EXPECT_FALSE(buffer.ReserveBlock(SIZE_MAX - 3));
  EXPECT_EQ(buffer.size(), 4u);
  EXPECT_EQ(Released(buffer), "kept");
}

TEST(ReplySizeArithmeticTest, EmptyBufferRefusesAReservationThatCannotHoldItsNul) {
  ReplyBuffer buffer(ReplyBuffer::kKeepAll);
  EXPECT_FALSE(buffer.ReserveBlock(SIZE_MAX));
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(Released(buffer), "");
}

}  // namespace
