// The library against the physical limit, on the bench service at $VQT_CLI_SOCKET.
//
// Benchmark names are <figure>/<client>[/<reply bytes>]:
//   exchange  one command with a short reply ("high")
//   reply     a reply of the given size (bytes per second reported)
//   connect   connecting and learning the prompt (the raw client only reads its greeting)
//   quiet     one command answered without the prompt: the read ends on 100 ms of silence;
//             its CPU time is what a quiet period costs (the reconnect behind it not counted)
//   device    the device objects' operations (input read, output switch, e-mail to two)
// Clients: raw (bench/raw_client.h), c (k7_cli_query), cxx (the C++ objects); rawproto is the
// raw client with the protocol's drain, rawfresh the raw client with a fresh buffer per reply.
//
// Usage: vqtcli-bench [--smoke] [Google Benchmark flags]
//   --smoke  tiny sizes and single iterations, so that a run only shows that nothing rotted
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <vqtcli/k7_cli.h>
#include <vqtcli/transport.h>

#include "bench/bench_clients.h"
#include "bench/raw_client.h"

namespace {

using vqtbench::kPrompt;
using vqtbench::kShortCommand;
using vqtbench::ServicePath;

std::string ReplyCommand(std::int64_t size) { return "reply " + std::to_string(size); }

void Check(benchmark::State& state, bool ok, const char* what) {
  if (!ok) state.SkipWithError(what);
}

// --- raw ---------------------------------------------------------------------------------

void RawExchange(benchmark::State& state, const std::string& command, std::size_t expect,
                 bool as_protocol = false, bool fresh = false) {
  vqtbench::RawClient client(ServicePath(), kPrompt, as_protocol);
  if (fresh) client.FreshBufferPerReply();
  for (auto _ : state) {
    std::size_t n = client.Query(command);
    if (n != expect) {
      state.SkipWithError("raw: wrong reply length");
      break;
    }
  }
}

void BM_RawShort(benchmark::State& state) { RawExchange(state, kShortCommand, 4); }
void BM_RawProtocolShort(benchmark::State& state) { RawExchange(state, kShortCommand, 4, true); }

void BM_RawReply(benchmark::State& state) {
  RawExchange(state, ReplyCommand(state.range(0)), static_cast<std::size_t>(state.range(0)));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_RawFreshReply(benchmark::State& state) {
  RawExchange(state, ReplyCommand(state.range(0)), static_cast<std::size_t>(state.range(0)), false,
              true);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_RawConnect(benchmark::State& state) {
  for (auto _ : state) {
    vqtbench::RawClient client(ServicePath(), kPrompt);
    benchmark::DoNotOptimize(client.data());
  }
}

// --- C functions -------------------------------------------------------------------------

void CExchange(benchmark::State& state, const std::string& command, std::size_t expect) {
  k7_cli_handle* handle = k7_cli_initialise(ServicePath().c_str(), 100);
  Check(state, handle != nullptr, "k7_cli_initialise failed");
  if (handle == nullptr) return;
  // The reply is checked once, outside the timing: the raw client does not measure its reply
  // either, and a strlen() over 16 MiB would be charged to the library.
  char* reply = nullptr;
  if (!k7_cli_query(handle, command.c_str(), &reply, 100) || std::strlen(reply) != expect) {
    state.SkipWithError("c: wrong reply");
  }
  std::free(reply);
  for (auto _ : state) {
    reply = nullptr;
    if (!k7_cli_query(handle, command.c_str(), &reply, 100)) {
      state.SkipWithError("k7_cli_query failed");
      break;
    }
    benchmark::DoNotOptimize(reply);
    std::free(reply);
  }
  k7_cli_shutdown(&handle);
}

void BM_CShort(benchmark::State& state) { CExchange(state, kShortCommand, 4); }

void BM_CReply(benchmark::State& state) {
  CExchange(state, ReplyCommand(state.range(0)), static_cast<std::size_t>(state.range(0)));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CConnect(benchmark::State& state) {
  for (auto _ : state) {
    k7_cli_handle* handle = k7_cli_initialise(ServicePath().c_str(), 100);
    if (handle == nullptr) {
      state.SkipWithError("k7_cli_initialise failed");
      break;
    }
    k7_cli_shutdown(&handle);
  }
}

void BM_CQuiet(benchmark::State& state) {
  k7_cli_handle* handle = k7_cli_initialise(ServicePath().c_str(), 100);
  Check(state, handle != nullptr, "k7_cli_initialise failed");
  if (handle == nullptr) return;
  for (auto _ : state) {
    char* reply = nullptr;
    if (!k7_cli_query(handle, "noprompt", &reply, 100)) {
      state.SkipWithError("k7_cli_query failed");
      break;
    }
    std::free(reply);
    // The reply ended out of step, so the connection was closed behind it; the reconnect is
    // not part of the quiet period.
    state.PauseTiming();
    reply = nullptr;
    if (!k7_cli_query(handle, kShortCommand, &reply, 100)) state.SkipWithError("reconnect failed");
    std::free(reply);
    state.ResumeTiming();
  }
  k7_cli_shutdown(&handle);
}

// --- C++ objects -------------------------------------------------------------------------

void CxxExchange(benchmark::State& state, const std::string& command, std::size_t expect) {
  auto commander = vqtbench::MakeCommander();
  for (auto _ : state) {
    std::string reply = commander->Query(command);
    if (reply.size() != expect) {
      state.SkipWithError("cxx: wrong reply length");
      break;
    }
  }
}

void BM_CxxShort(benchmark::State& state) { CxxExchange(state, kShortCommand, 4); }

void BM_CxxReply(benchmark::State& state) {
  CxxExchange(state, ReplyCommand(state.range(0)), static_cast<std::size_t>(state.range(0)));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CxxConnect(benchmark::State& state) {
  for (auto _ : state) {
    auto commander = vqtbench::MakeCommander();
    benchmark::DoNotOptimize(commander.get());
  }
}

void BM_CxxQuiet(benchmark::State& state) {
  auto commander = vqtbench::MakeCommander();
  for (auto _ : state) {
    benchmark::DoNotOptimize(commander->Query("noprompt"));
    state.PauseTiming();  // the reconnect behind the out-of-step reply, as for the C functions
    benchmark::DoNotOptimize(commander->Query(kShortCommand));
    state.ResumeTiming();
  }
}

// --- the short exchange, all clients side by side --------------------------------------

// Each iteration runs a block of short exchanges with every client in turn, so that the clients
// meet the same machine conditions; the counters are seconds per exchange of each client.
void BM_PairedShort(benchmark::State& state) {
  constexpr int kBlock = 200;
  vqtbench::RawClient raw(ServicePath(), kPrompt);
  vqtbench::RawClient raw_protocol(ServicePath(), kPrompt, true);
  k7_cli_handle* handle = k7_cli_initialise(ServicePath().c_str(), 100);
  Check(state, handle != nullptr, "k7_cli_initialise failed");
  if (handle == nullptr) return;
  auto commander = vqtbench::MakeCommander();
  double seconds[4] = {0, 0, 0, 0};
  std::int64_t exchanges = 0;
  bool ok = true;
  for (auto _ : state) {
    for (int kind = 0; kind < 4 && ok; ++kind) {
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kBlock && ok; ++i) {
        if (kind == 0) {
          ok = raw.Query(kShortCommand) == 4;
        } else if (kind == 1) {
          ok = raw_protocol.Query(kShortCommand) == 4;
        } else if (kind == 2) {
          char* reply = nullptr;
          ok = k7_cli_query(handle, kShortCommand, &reply, 100) == 1;
          std::free(reply);
        } else {
          ok = commander->Query(kShortCommand).size() == 4;
        }
      }
      seconds[kind] +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (!ok) {
      state.SkipWithError("paired: an exchange failed");
      break;
    }
    exchanges += kBlock;
  }
  k7_cli_shutdown(&handle);
  if (exchanges == 0) return;
  const char* names[4] = {"raw", "rawproto", "c", "cxx"};
  for (int kind = 0; kind < 4; ++kind) {
    state.counters[names[kind]] = seconds[kind] / static_cast<double>(exchanges);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool smoke = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      smoke = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  const std::vector<std::int64_t> sizes =
      smoke ? std::vector<std::int64_t>{1024}
            : std::vector<std::int64_t>{1024, 64 << 10, 1 << 20, 16 << 20};
  // Each iteration of these waits on quiet periods: a few are enough.
  const int slow = smoke ? 1 : 5;

  auto* paired = benchmark::RegisterBenchmark("paired/short", BM_PairedShort)->UseRealTime();
  if (smoke) {
    paired->Iterations(1);
  } else {
    paired->MinTime(1.0);
  }
  benchmark::RegisterBenchmark("exchange/raw", BM_RawShort)->UseRealTime();
  benchmark::RegisterBenchmark("exchange/rawproto", BM_RawProtocolShort)->UseRealTime();
  benchmark::RegisterBenchmark("exchange/c", BM_CShort)->UseRealTime();
  benchmark::RegisterBenchmark("exchange/cxx", BM_CxxShort)->UseRealTime();
  for (std::int64_t size : sizes) {
    benchmark::RegisterBenchmark("reply/raw", BM_RawReply)->Arg(size)->UseRealTime();
    benchmark::RegisterBenchmark("reply/rawfresh", BM_RawFreshReply)->Arg(size)->UseRealTime();
    benchmark::RegisterBenchmark("reply/c", BM_CReply)->Arg(size)->UseRealTime();
    benchmark::RegisterBenchmark("reply/cxx", BM_CxxReply)->Arg(size)->UseRealTime();
  }
  benchmark::RegisterBenchmark("connect/raw", BM_RawConnect)->UseRealTime();
  benchmark::RegisterBenchmark("connect/c", BM_CConnect)->Iterations(slow)->UseRealTime();
  benchmark::RegisterBenchmark("connect/cxx", BM_CxxConnect)->Iterations(slow)->UseRealTime();
  benchmark::RegisterBenchmark("quiet/c", BM_CQuiet)->Iterations(slow)->UseRealTime();
  benchmark::RegisterBenchmark("quiet/cxx", BM_CxxQuiet)->Iterations(slow)->UseRealTime();
  vqtbench::RegisterDeviceBenchmarks(slow);

  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
