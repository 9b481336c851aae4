// The reader's inner loops beside what they replace, in the same run: the prompt search
// (memchr on the prompt's rarest byte) against memmem, the reply copy at a short forward
// distance against memcpy at that distance and at an ordinary one, and the growth of a long
// text against plain realloc growth.
#include <cstdlib>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/bench_clients.h"
#include "cli/reply_buffer.h"
#include "cli/reply_copy.h"
#include "cli/reply_scan.h"

namespace {

std::string BenchText(std::size_t size) {
  std::string text(size, 'x');
  for (std::size_t i = 63; i < size; i += 64) text[i] = '\n';
  return text + vqtbench::kPrompt;
}

void BM_SearchReader(benchmark::State& state) {
  const std::string text = BenchText(static_cast<std::size_t>(state.range(0)));
  const std::size_t prompt_len = std::strlen(vqtbench::kPrompt);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        vqtcli::FindTerminator(text.data(), text.size(), 0, vqtbench::kPrompt, prompt_len));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_SearchMemmem(benchmark::State& state) {
  const std::string text = BenchText(static_cast<std::size_t>(state.range(0)));
  const std::size_t prompt_len = std::strlen(vqtbench::kPrompt);
  for (auto _ : state) {
    benchmark::DoNotOptimize(memmem(text.data(), text.size(), vqtbench::kPrompt, prompt_len));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// range(0): bytes; range(1): how far the target lies past the source modulo 4 KiB.
template <bool kInBlocks>
void BM_Copy(benchmark::State& state) {
  const std::size_t len = static_cast<std::size_t>(state.range(0));
  const std::size_t distance = static_cast<std::size_t>(state.range(1));
  const std::size_t room = len + 2 * 4096;
  auto* from = static_cast<char*>(std::aligned_alloc(4096, room));
  auto* to = static_cast<char*>(std::aligned_alloc(4096, room));
  std::memset(from, 'x', room);
  std::memset(to, 0, room);
  for (auto _ : state) {
    if (kInBlocks) {
      vqtcli::CopyInBlocks(to + 16 + distance, from + 16, len);
    } else {
      std::memcpy(to + 16 + distance, from + 16, len);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  std::free(from);
  std::free(to);
}

// range(0): bytes of text gathered in 65,500-byte blocks, as a long reply is, then handed out
// and freed. The reader's buffer (which on this build moves a long text to a block that glibc
// maps on its own, advised for huge pages) against plain growth by half with realloc.
template <bool kReader>
void BM_Grow(benchmark::State& state) {
  const std::size_t total = static_cast<std::size_t>(state.range(0));
  constexpr std::size_t kBlock = 65500;
  for (auto _ : state) {
    char* out = nullptr;
    if (kReader) {
      vqtcli::ReplyBuffer text(vqtcli::ReplyBuffer::kKeepAll);
      while (text.size() < total) {
        if (!text.ReserveBlock(kBlock)) state.SkipWithError("out of memory");
        std::memset(text.end(), 'x', kBlock);
        text.Commit(text.size() + kBlock);
      }
      out = text.Release();
    } else {
      std::size_t size = 0;
      std::size_t capacity = 0;
      while (size < total) {
        if (size + kBlock + 1 > capacity) {
          capacity = capacity + capacity / 2 > size + kBlock + 1 ? capacity + capacity / 2
                                                                 : size + kBlock + 1;
          out = static_cast<char*>(std::realloc(out, capacity));
        }
        std::memset(out + size, 'x', kBlock);
        size += kBlock;
      }
      out = static_cast<char*>(std::realloc(out, size + 1));
      out[size] = '\0';
    }
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_Grow<true>)->Name("grow/reader")->Arg(16 << 20)->UseRealTime();
BENCHMARK(BM_Grow<false>)->Name("grow/realloc")->Arg(16 << 20)->UseRealTime();
BENCHMARK(BM_SearchReader)->Name("search/reader")->Arg(1 << 20);
BENCHMARK(BM_SearchMemmem)->Name("search/memmem")->Arg(1 << 20);
BENCHMARK(BM_Copy<false>)->Name("copy/memcpy")->Args({64 << 10, 32})->Args({64 << 10, 16});
BENCHMARK(BM_Copy<true>)->Name("copy/blocks")->Args({64 << 10, 16});

BENCHMARK_MAIN();
