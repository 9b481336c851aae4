// The reader's two inner loops beside what they replace, in the same run: the prompt search
// (memchr on the prompt's rarest byte) against memmem, and the reply copy at a short forward
// distance against memcpy at that distance and at an ordinary one.
#include <cstdlib>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/bench_clients.h"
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

}  // namespace

BENCHMARK(BM_SearchReader)->Name("search/reader")->Arg(1 << 20);
BENCHMARK(BM_SearchMemmem)->Name("search/memmem")->Arg(1 << 20);
BENCHMARK(BM_Copy<false>)->Name("copy/memcpy")->Args({64 << 10, 32})->Args({64 << 10, 16});
BENCHMARK(BM_Copy<true>)->Name("copy/blocks")->Args({64 << 10, 16});

BENCHMARK_MAIN();
