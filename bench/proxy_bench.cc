// What the recording proxy costs a host: the short exchange (one status query answered
// "high") against vqt-cli-sim directly and through vqt-cli-sim --proxy --record in front of
// it, both programs of their own as on the device.
//
// Benchmark names:
//   short/direct    the exchange on a kept connection to the simulator
//   short/proxied   the same through the recording proxy
//   short/forwarded the same through a proxy that records nothing: what forwarding alone costs
//   short/paired    blocks of the three in turn, so that they meet the same machine
//                   conditions; counters: direct_us, forwarded_us and proxied_us per exchange,
//                   added_us (proxied less direct), recorded_bytes (the recording's growth per
//                   exchange)
//
// Usage: vqtcli-bench-proxy [--smoke] [--sim PATH] [Google Benchmark flags]
//   --smoke  every benchmark once, so that a run only shows that nothing rotted
//   --sim    the simulator to start (default: the one of this build)
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <vqtcli/k7_cli.h>

#include "bench/sim_process.h"

#ifndef VQTCLI_SIM_PATH
#error "VQTCLI_SIM_PATH must name vqt-cli-sim"
#endif

namespace {

const char kShortLine[] = "status.sio1.input_2";  // answered "high" by the sample device

std::string g_direct;     // the simulator's socket
std::string g_proxied;    // the recording proxy's socket
std::string g_forwarded;  // the socket of the proxy that records nothing
std::string g_recording;  // the proxy's recording file

struct Handle {
  explicit Handle(const std::string& path) : handle(k7_cli_initialise(path.c_str(), 100)) {}
  ~Handle() { k7_cli_shutdown(&handle); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  k7_cli_handle* handle;
};

bool Exchange(k7_cli_handle* handle) {
  char* reply = nullptr;
  const bool ok = k7_cli_query(handle, kShortLine, &reply, 100) == 1 && reply != nullptr &&
                  std::strcmp(reply, "high") == 0;
  std::free(reply);
  return ok;
}

void BM_Short(benchmark::State& state, const std::string* path) {
  Handle connection(*path);
  if (connection.handle == nullptr) {
    state.SkipWithError("k7_cli_initialise failed");
    return;
  }
  for (auto _ : state) {
    if (!Exchange(connection.handle)) {
      state.SkipWithError("the short exchange failed");
      break;
    }
  }
}

// The recording's size once the proxy's writer has written what it gathered (it writes within
// a few milliseconds of an event, sim/recorder/recording_writer.cc); outside the exchanges' timing.
long long SettledRecordingSize() {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  struct stat info {};
  return stat(g_recording.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

void BM_Paired(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  Handle direct(g_direct);
  Handle forwarded(g_forwarded);
  Handle proxied(g_proxied);
  if (direct.handle == nullptr || forwarded.handle == nullptr || proxied.handle == nullptr) {
    state.SkipWithError("k7_cli_initialise failed");
    return;
  }
  k7_cli_handle* const handles[3] = {direct.handle, forwarded.handle, proxied.handle};
  double seconds[3] = {0, 0, 0};
  const long long recorded_before = SettledRecordingSize();
  std::int64_t exchanges = 0;
  bool ok = true;
  for (auto _ : state) {
    for (int kind = 0; kind < 3 && ok; ++kind) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < block && ok; ++i) ok = Exchange(handles[kind]);
      seconds[kind] +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    exchanges += block;
    if (!ok) {
      state.SkipWithError("the short exchange failed");
      break;
    }
  }
  if (exchanges == 0) return;
  const double n = static_cast<double>(exchanges);
  state.counters["direct_us"] = seconds[0] / n * 1e6;
  state.counters["forwarded_us"] = seconds[1] / n * 1e6;
  state.counters["proxied_us"] = seconds[2] / n * 1e6;
  state.counters["added_us"] = (seconds[2] - seconds[0]) / n * 1e6;
  state.counters["recorded_bytes"] =
      static_cast<double>(SettledRecordingSize() - recorded_before) / n;
}

}  // namespace

int main(int argc, char** argv) {
  vqtbench::SimBenchArguments parsed =
      vqtbench::ParseSimBenchArguments(argc, argv, VQTCLI_SIM_PATH);
  const bool smoke = parsed.smoke;
  const std::string& sim_path = parsed.sim_path;
  std::vector<char*>& args = parsed.rest;
  vqtbench::SimProcess sim(sim_path, {});  // the sample device
  sim.Start();
  char folder[] = "/tmp/vqtcli-bench-proxy-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  g_recording = std::string(folder) + "/recording.jsonl";
  vqtbench::SimProcess proxy(sim_path, {"--proxy", sim.path(), "--record", g_recording});
  proxy.Start();
  vqtbench::SimProcess forwarder(sim_path, {"--proxy", sim.path()});
  forwarder.Start();
  g_direct = sim.path();
  g_proxied = proxy.path();
  g_forwarded = forwarder.path();

  const auto timed = [smoke](benchmark::internal::Benchmark* b) {
    b->UseRealTime()->Unit(benchmark::kMicrosecond);
    if (smoke) b->Iterations(1);
  };
  timed(benchmark::RegisterBenchmark("short/direct", BM_Short, &g_direct));
  timed(benchmark::RegisterBenchmark("short/proxied", BM_Short, &g_proxied));
  timed(benchmark::RegisterBenchmark("short/forwarded", BM_Short, &g_forwarded));
  timed(benchmark::RegisterBenchmark("short/paired", BM_Paired)->Arg(smoke ? 2 : 200));

  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  forwarder.Stop();
  proxy.Stop();
  sim.Stop();
  unlink(g_recording.c_str());
  rmdir(folder);
  return 0;
}
