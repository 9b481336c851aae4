#include "bench/bench_clients.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>

#include <vqtcli/transport.h>

namespace vqtbench {

std::string ServicePath() {
  const char* path = std::getenv("VQT_CLI_SOCKET");
  if (path == nullptr || *path == '\0') throw std::runtime_error("VQT_CLI_SOCKET is not set");
  return path;
}

namespace {

class SenderCommander : public Commander {
 public:
  std::string Query(const std::string& command) override {
    return sender_.tryToQueryCliCommand(command);
  }

 private:
  VQTCliCommandSender sender_;
};

}  // namespace

std::unique_ptr<Commander> MakeCommander() { return std::make_unique<SenderCommander>(); }

void RegisterDeviceBenchmarks(int) {}

}  // namespace vqtbench
