// Makes N short exchanges with one client kind, and nothing else, so that a system call
// counter run around it (strace -c -f natively, qemu-arm -strace for the device build) gives
// the calls per exchange: the count for N less the count for 0, divided by N.
//
//   vqtcli-syscall-probe raw|c|cxx N     (the service at $VQT_CLI_SOCKET, its prompt in
//                                          $VQTCLI_BENCH_PROMPT for the raw client)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <vqtcli/cli_commander.h>
#include <vqtcli/k7_cli.h>

#include "bench/raw_client.h"

namespace {

const char kShort[] = "status.sio1.input_2";

int Run(const std::string& kind, long count, const std::string& path) {
  if (kind == "raw") {
    const char* prompt = std::getenv("VQTCLI_BENCH_PROMPT");
    vqtbench::RawClient client(path, prompt != nullptr ? prompt : "\nbench> ");
    for (long i = 0; i < count; ++i) client.Query(kShort);
    return 0;
  }
  if (kind == "c") {
    k7_cli_handle* handle = k7_cli_initialise(path.c_str(), 100);
    if (handle == nullptr) return 1;
    for (long i = 0; i < count; ++i) {
      char* reply = nullptr;
      if (!k7_cli_query(handle, kShort, &reply, 100)) return 1;
      std::free(reply);
    }
    k7_cli_shutdown(&handle);
    return 0;
  }
  if (kind == "cxx") {
    VQTCliCliCommander commander;
    for (long i = 0; i < count; ++i) commander.tryToQueryCliCommand(kShort);
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = std::getenv("VQT_CLI_SOCKET");
  if (argc != 3 || path == nullptr) {
    std::fprintf(stderr, "usage: VQT_CLI_SOCKET=PATH %s raw|c|cxx COUNT\n", argv[0]);
    return 2;
  }
  try {
    return Run(argv[1], std::atol(argv[2]), path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (...) {
    return 1;
  }
}
