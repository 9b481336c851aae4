/*
 * Times device operations through the C++ client library and hands out a commander for lines of
 * the caller's own. The benchmarks build their client object before the timed loop, so
 * construction stays out of the figures and one object serves all iterations. Nothing runs until
 * RegisterDeviceBenchmarks has registered them and the calling program starts the library.
 */
#include "bench/bench_clients.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>

#include <vqtcli/cli_commander.h>
#include <vqtcli/inputs.h>
#include <vqtcli/messaging.h>
#include <vqtcli/outputs.h>

namespace vqtbench {

std::string ServicePath() {
  const char* path = std::getenv("VQT_CLI_SOCKET");
  // An empty value counts as unset.
  if (path == nullptr || *path == '\0') throw std::runtime_error("VQT_CLI_SOCKET is not set");
  return path;
}

namespace {

class CliCommanderClient : public Commander {
 public:
  std::string Query(const std::string& command) override {
    return commander_.tryToQueryCliCommand(command);
  }

 private:
  VQTCliCliCommander commander_;
};

// One input read: the reader's query, and the slot lookup's own connection before it.
void BM_InputRead(benchmark::State& state) {
  VQTCliInputReader reader("1.2");
  for (auto _ : state) {
    // SkipWithError does not leave the loop by itself, hence the break.
    if (reader.tryToReadInputState() != "high") {
      state.SkipWithError("input read: unexpected level");
      break;
    }
  }
}

// One output switch: output name, change and submit lines.
void BM_OutputSwitch(benchmark::State& state) {
  VQTCliOutputSetter setter("relay1");
  OutputState toggle("toggle");
  for (auto _ : state) setter.tryToSetOutputState(toggle);
}

// One e-mail to two recipients: five lines for each.
void BM_EmailToTwo(benchmark::State& state) {
  VQTCliEmailMessageSender sender(
      EmailMessage("alice@example.com;bob@example.com", "Input 1.2 is high.", "Alarm"));
  for (auto _ : state) sender.tryToSendEmailMessage();
}

}  // namespace

std::unique_ptr<Commander> MakeCommander() { return std::make_unique<CliCommanderClient>(); }

void RegisterDeviceBenchmarks(int iterations) {
  // Only the input read takes the caller's count; the library picks the others'. Real time
  // includes the waits on the service, which CPU time would miss.
  benchmark::RegisterBenchmark("device/input_read", BM_InputRead)
      ->Iterations(iterations)
      ->UseRealTime();
  benchmark::RegisterBenchmark("device/output_switch", BM_OutputSwitch)->UseRealTime();
  benchmark::RegisterBenchmark("device/email_two", BM_EmailToTwo)->UseRealTime();
}

}  // namespace vqtbench
