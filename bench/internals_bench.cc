// The reader's prompt search beside memmem, in the same run: memchr on the prompt's rarest byte
// with a comparison at each candidate, which is why the reader does not simply call memmem.
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/bench_clients.h"
#include "cli/socket_read.h"

namespace {

std::string BenchText(std::size_t size) {
  std::string text(size, 'x');
  for (std::size_t i = 63; i < size; i += 64) text[i] = '\n';
  return text + vqtbench::kPrompt;
}

template <bool kReader>
void BM_Search(benchmark::State& state) {
  const std::string text = BenchText(static_cast<std::size_t>(state.range(0)));
  const std::size_t prompt_len = std::strlen(vqtbench::kPrompt);
  for (auto _ : state) {
    if (kReader) {
      benchmark::DoNotOptimize(
          vqtcli::FindTerminator(text.data(), text.size(), 0, vqtbench::kPrompt, prompt_len));
    } else {
      benchmark::DoNotOptimize(memmem(text.data(), text.size(), vqtbench::kPrompt, prompt_len));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_Search<true>)->Name("search/reader")->Arg(1 << 20);
BENCHMARK(BM_Search<false>)->Name("search/memmem")->Arg(1 << 20);

BENCHMARK_MAIN();
