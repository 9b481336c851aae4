// A long text's move to one block as large as a read can need only spares copies: when the
// system refuses that block, the text grows by half instead, and nothing of it is lost. Every
// allocation that gathering a long text makes is made to fail, one run per allocation.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "cli/reply_buffer.h"
#include "tests/alloc/failing_allocator.h"

namespace {

using vqtcli::ReplyBuffer;

TEST(ReplyBufferAllocation, RefusedLargeBlockFallsBackToGrowthAndKeepsTheText) {
  constexpr std::size_t kBlock = 65500;  // as a read receives a long reply
  std::string text(3 << 20, 'x');
  for (std::size_t i = 0; i < text.size(); i += 997) text[i] = static_cast<char>('a' + i % 26);
  int survived_in_gathering = 0;
  long run = 1;
  for (;; ++run) {
    vqtalloc::StartRun(run);
    std::string handed_out = "<none>";
    bool gathered = true;
    bool injected_while_gathering = false;
    char* reply = nullptr;
    {
      ReplyBuffer buffer(ReplyBuffer::kKeepAll);
      vqtalloc::Armed armed;
      for (std::size_t at = 0; at < text.size() && gathered; at += kBlock) {
        const std::size_t n = std::min(kBlock, text.size() - at);
        gathered = buffer.ReserveBlock(n);
        if (!gathered) {
          EXPECT_EQ(buffer.size(), at) << "a refused reservation keeps the text, run " << run;
          EXPECT_EQ(std::memcmp(buffer.data(), text.data(), at), 0) << "run " << run;
          break;
        }
        std::memcpy(buffer.end(), text.data() + at, n);
        buffer.Commit(buffer.size() + n);
      }
      injected_while_gathering = vqtalloc::Injected();
      if (gathered && !buffer.HandOut(&reply, nullptr)) reply = nullptr;
    }
    if (reply != nullptr) handed_out = reply;
    std::free(reply);
    EXPECT_EQ(vqtalloc::Live(), 0) << "allocations leaked by run " << run;
    if (gathered) {
      EXPECT_TRUE(handed_out == text) << "run " << run;
      if (injected_while_gathering) ++survived_in_gathering;
    }
    if (!vqtalloc::Injected()) break;  // no allocation left to fail
    ASSERT_LT(run, 1000) << "gathering 3 MiB never ran without a failure to inject";
  }
  // Every failed growth fails the reservation; only the large block's refusal is survived.
  EXPECT_EQ(survived_in_gathering, 1);
  EXPECT_GT(run, 2) << "the text must have grown, or nothing was tested";
}

}  // namespace
