// What the benchmark programs share: the bench service's texts and the C++ client objects.
#ifndef VQTCLI_BENCH_BENCH_CLIENTS_H
#define VQTCLI_BENCH_BENCH_CLIENTS_H

#include <memory>
#include <string>

namespace vqtbench {

// The bench service's prompt (bench/bench_service.cc).
inline constexpr char kPrompt[] = "\nbench> ";
// A command with a short reply ("high"), as an input read queries it.
inline constexpr char kShortCommand[] = "status.sio1.input_2";

// $VQT_CLI_SOCKET; throws std::runtime_error when it is not set.
std::string ServicePath();

// The C++ object through which a host passes its own commands.
class Commander {
 public:
  virtual ~Commander() = default;
  virtual std::string Query(const std::string& command) = 0;
};
// Connects one (throws what the library throws).
std::unique_ptr<Commander> MakeCommander();

// The device objects' operations: input read, output switch, e-mail to two recipients.
void RegisterDeviceBenchmarks(int iterations);

}  // namespace vqtbench

#endif  // VQTCLI_BENCH_BENCH_CLIENTS_H
