// Peak memory of one reply: connects one client of the given kind to the bench service at
// $VQT_CLI_SOCKET, resets the process's peak resident size, takes one reply of the given size
// and prints how far the peak rose above the resident size just before the command.
//
// Usage: vqtcli-bench-memory raw|c|cxx BYTES
// Output: one line "<kind> <bytes> <baseline KiB> <peak KiB> <peak minus baseline, bytes>"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <vqtcli/k7_cli.h>

#include "bench/bench_clients.h"
#include "bench/raw_client.h"

namespace {

long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t len = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, len, field) == 0 && line.size() > len && line[len] == ':') {
      return std::strtol(line.c_str() + len + 1, nullptr, 10);
    }
  }
  return -1;
}

// Makes VmHWM start again from the current resident size; returns that size in KiB.
long ResetPeak() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f != nullptr) {
    std::fputs("5", f);
    std::fclose(f);
  }
  return StatusKib("VmRSS");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s raw|c|cxx BYTES\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  const std::size_t size = std::strtoull(argv[2], nullptr, 10);
  const std::string command = "reply " + std::to_string(size);
  std::size_t got = 0;
  long baseline = 0;
  if (kind == "raw") {
    vqtbench::RawClient client(vqtbench::ServicePath(), vqtbench::kPrompt);
    baseline = ResetPeak();
    got = client.Query(command);
  } else if (kind == "c") {
    k7_cli_handle* handle = k7_cli_initialise(vqtbench::ServicePath().c_str(), 100);
    if (handle == nullptr) return 1;
    char* reply = nullptr;
    baseline = ResetPeak();
    if (!k7_cli_query(handle, command.c_str(), &reply, 100)) return 1;
    got = std::strlen(reply);
    std::free(reply);
    k7_cli_shutdown(&handle);
  } else if (kind == "cxx") {
    auto commander = vqtbench::MakeCommander();
    baseline = ResetPeak();
    got = commander->Query(command).size();
  } else {
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return 2;
  }
  long peak = StatusKib("VmHWM");
  if (got != size) {
    std::fprintf(stderr, "reply of %zu bytes, expected %zu\n", got, size);
    return 1;
  }
  std::printf("%s %zu %ld %ld %ld\n", kind.c_str(), size, baseline, peak, (peak - baseline) * 1024);
  return 0;
}
