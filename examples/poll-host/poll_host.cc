// A host that runs for months: polls digital inputs and prints each change of level.
//
//   poll_host [--interval SECONDS] [--count N] SLOT.INPUT...
//   e.g. VQT_CLI_SOCKET=/tmp/sim.sock poll_host --interval 0.2 1.1 1.2
//
// Every poll reads each input once; the first poll prints every level, later ones only the
// levels that changed, one line each on standard output: "TIME INPUT LEVEL". Each failure is
// one line on standard error: "TIME poll_host: WHAT". A service that goes away is waited for:
// the polls fail meanwhile, and the first poll after it is back prints what changed.
//
// --interval  seconds from the start of one poll to the start of the next (default 0.2; a
//             poll that takes longer is followed by the next at once)
// --count     stop after N polls (default: run until SIGINT or SIGTERM)
// Exits 0 when the count is reached or on SIGINT or SIGTERM, 2 for a usage error.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "input_poller.h"
#include "log_line.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  double interval_seconds = 0.2;
  long count = 0;  // 0: until a signal
  std::vector<InputName> inputs;
};

bool ParseNumber(const std::string& text, double& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && errno == 0 && std::isfinite(value);
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    double number = 0;
    if ((word == "--interval" || word == "--count") && i + 1 < argc) {
      if (!ParseNumber(argv[++i], number)) return false;
      if (word == "--interval") {
        if (number < 0 || number > 3600) return false;
        options.interval_seconds = number;
      } else {
        if (number < 1 || number > 1e9 || number != std::floor(number)) return false;
        options.count = static_cast<long>(number);
      }
    } else {
      InputName name;
      if (!ParseInputName(word, name)) return false;
      options.inputs.push_back(name);
    }
  }
  return !options.inputs.empty();
}

// Waits until `until`, or until SIGINT or SIGTERM (blocked, so that they wait here, never
// in the middle of an exchange). True when a signal came.
bool WaitForStop(const sigset_t& stops, Clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now());
    const long long nanos = left.count() > 0 ? left.count() : 0;
    const timespec timeout{static_cast<time_t>(nanos / 1000000000),
                           static_cast<long>(nanos % 1000000000)};
    if (sigtimedwait(&stops, nullptr, &timeout) > 0) return true;
    if (errno != EINTR) return false;  // EAGAIN: the time is up
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << "usage: poll_host [--interval SECONDS] [--count N] SLOT.INPUT...\n";
    return 2;
  }
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigprocmask(SIG_BLOCK, &stops, nullptr);

  InputPoller poller(options.inputs,
                     [](const std::string& text) { WriteLine(std::cerr, "poll_host: " + text); });
  std::vector<std::string> last(options.inputs.size());
  const auto interval = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(options.interval_seconds));
  auto next = Clock::now();
  for (long poll = 1;; ++poll) {
    const std::vector<std::string> levels = poller.Poll();
    for (std::size_t i = 0; i < levels.size(); ++i) {
      if (levels[i].empty() || levels[i] == last[i]) continue;
      WriteLine(std::cout, options.inputs[i].text + " " + levels[i]);
      last[i] = levels[i];
    }
    if (options.count != 0 && poll >= options.count) return 0;
    next += interval;
    if (next < Clock::now()) next = Clock::now();  // late: go on at once, without a burst
    if (WaitForStop(stops, next)) return 0;
  }
}
