/*
 * Runs the simulator as a child process, started on path_ and ended by SIGTERM, and splits the
 * benchmarks' command line.
 */
#include "bench/sim_process.h"

#include <signal.h>

#include <cstring>
#include <utility>

namespace vqtbench {

SimProcess::SimProcess(std::string program, std::vector<std::string> device)
    : program_(std::move(program)), device_(std::move(device)) {}

void SimProcess::Start() {
  std::vector<std::string> args = {"--socket", path_};
  args.insert(args.end(), device_.begin(), device_.end());
  vqttest::ChildOptions options;
  options.input_at_end = true;
  options.errors_to_test = true;
  sim_ = vqttest::StartListening(program_, args, options);
  sim_->StopReading();  // it says nothing more on its standard output
}

void SimProcess::Stop() {
  // Nothing runs before Start or after an earlier Stop, so a repeated Stop does nothing.
  if (!sim_) return;
  sim_->Signal(SIGTERM);
  sim_->Wait();
  sim_.reset();
}

SimBenchArguments ParseSimBenchArguments(int argc, char** argv, const std::string& default_sim) {
  SimBenchArguments parsed;
  parsed.sim_path = default_sim;
  // Starts at 0 so that the program name heads rest, where Google Benchmark expects it; a last
  // --sim without a path lands there too.
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      parsed.smoke = true;
    } else if (std::strcmp(argv[i], "--sim") == 0 && i + 1 < argc) {
      parsed.sim_path = argv[++i];
    } else {
      parsed.rest.push_back(argv[i]);
    }
  }
  return parsed;
}

}  // namespace vqtbench
