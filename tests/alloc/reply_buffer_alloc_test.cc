// A long text's move to one block as large as a read can need only spares copies: when the
// system refuses that block, the text grows by half instead, and nothing of it is lost. Every
// allocation that gathering a long text makes is made to fail, one run per allocation, for
// both places a read gathers its text in: the C functions' buffer and the C++ senders' string.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "cli/reply_buffer.h"
#include "cli/string_reply.h"
#include "tests/alloc/failing_allocator.h"

namespace {

using vqtcli::ReplyBuffer;
using vqtcli::ReplySink;
using vqtcli::StringReply;

// One place to gather in: `gather` runs the read's steps on a fresh sink and returns whether
// the text was gathered and handed on; `text` is then what reached the caller.
struct SinkCase {
  const char* name;
  std::function<bool(const std::function<bool(ReplySink&)>& steps, std::string* text)> gather;
};
void PrintTo(const SinkCase& c, std::ostream* os) { *os << c.name; }

const SinkCase kSinks[] = {
    {"c_text",
     [](const std::function<bool(ReplySink&)>& steps, std::string* text) {
       char* reply = nullptr;
       bool gathered;
       {
         ReplyBuffer buffer(ReplyBuffer::kKeepAll, &reply);
         vqttest::alloc::Armed armed;
         gathered = steps(buffer) && buffer.Finish();
       }
       if (gathered) *text = reply;
       std::free(reply);
       return gathered;
     }},
    {"cxx_string",
     [](const std::function<bool(ReplySink&)>& steps, std::string* text) {
       bool gathered;
       {
         std::string reply;
         StringReply sink(reply);
         {
           vqttest::alloc::Armed armed;
           gathered = steps(sink) && sink.Finish();
         }
         if (gathered) *text = reply;
       }
       return gathered;
     }},
};

class ReplySinkAllocation : public ::testing::TestWithParam<SinkCase> {};

TEST_P(ReplySinkAllocation, RefusedLargeBlockFallsBackToGrowthAndKeepsTheText) {
  constexpr std::size_t kBlock = 65500;  // as a read receives a long reply
  std::string text(3 << 20, 'x');
  for (std::size_t i = 0; i < text.size(); i += 997) text[i] = static_cast<char>('a' + i % 26);
  int survived_in_gathering = 0;
  long run = 1;
  for (;; ++run) {
    vqttest::alloc::StartRun(run);
    bool injected_while_gathering = false;
    const auto steps = [&](ReplySink& sink) {
      for (std::size_t at = 0; at < text.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, text.size() - at);
        if (!sink.ReserveBlock(n)) {
          EXPECT_EQ(sink.size(), at) << "a refused reservation keeps the text, run " << run;
          EXPECT_EQ(std::memcmp(sink.data(), text.data(), at), 0) << "run " << run;
          return false;
        }
        std::memcpy(sink.end(), text.data() + at, n);
        sink.Commit(sink.size() + n);
      }
      injected_while_gathering = vqttest::alloc::Injected();
      return true;
    };
    std::string handed_out = "<none>";
    const bool gathered = GetParam().gather(steps, &handed_out);
    EXPECT_EQ(vqttest::alloc::Live(), 0) << "allocations leaked by run " << run;
    if (gathered) {
      EXPECT_TRUE(handed_out == text) << "run " << run;
      if (injected_while_gathering) ++survived_in_gathering;
    }
    if (!vqttest::alloc::Injected()) break;  // no allocation left to fail
    ASSERT_LT(run, 1000) << "gathering 3 MiB never ran without a failure to inject";
  }
  // Every failed growth fails the reservation; only the large block's refusal is survived.
  EXPECT_EQ(survived_in_gathering, 1);
  EXPECT_GT(run, 2) << "the text must have grown, or nothing was tested";
}

std::string SinkName(const ::testing::TestParamInfo<SinkCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Sinks, ReplySinkAllocation, ::testing::ValuesIn(kSinks), SinkName);

}  // namespace
