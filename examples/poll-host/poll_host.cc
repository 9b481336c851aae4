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
//
// The library's InputPoller reads the inputs (each card looked up once, every input one query
// on one kept connection, the cards looked up again whenever the device may have changed);
// this program schedules the polls, prints the changes and logs the failures.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vqtcli/vqtcli.h>

#include "log_line.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  double interval_seconds = 0.2;
  long count = 0;  // 0: until a signal
  std::vector<std::string> inputs;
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
      if (!isValidInputName(word)) return false;
      options.inputs.push_back(word);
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

void Log(const std::string& text) { WriteLine(std::cerr, "poll_host: " + text); }

// The failures that belong to one input (its answer, its slot's card): the other inputs are
// read on. Any other failure is the service's, and the rest of the poll would fail alike.
bool IsTheInputsOwn(CliFailure::Kind kind) {
  return kind == CliFailure::Kind::kBadInputState || kind == CliFailure::Kind::kUnknownCard;
}

class Host {
 public:
  explicit Host(std::vector<std::string> inputs)
      : inputs_(std::move(inputs)), shown_(inputs_.size()) {}

  // One poll: prints the levels that changed, logs each failure in one line.
  void Poll() {
    std::string where = "connecting";
    try {
      // Made again at each poll until the service answers; then kept, and it heals by itself.
      if (poller_ == nullptr) poller_ = std::make_unique<InputPoller>(inputs_);
      for (std::size_t i = 0; i < inputs_.size(); ++i) {
        where = inputs_[i];
        std::string level;
        try {
          level = poller_->tryToReadInputState(static_cast<int>(i));
        } catch (...) {
          if (!IsTheInputsOwn(CliFailure::kindOf())) throw;
          Log(where + ": " + CliFailure::lineOf());
          continue;
        }
        if (level == shown_[i]) continue;
        WriteLine(std::cout, inputs_[i] + " " + level);
        shown_[i] = level;
      }
    } catch (...) {
      // One line for whatever was thrown, the class first: no catch clause per class.
      Log(where + ": " + CliFailure::lineOf());
      service_failing_ = true;
      return;
    }
    if (service_failing_) Log("the CLI service answers again");
    service_failing_ = false;
  }

 private:
  std::vector<std::string> inputs_;
  std::vector<std::string> shown_;  // the level last printed for each input
  std::unique_ptr<InputPoller> poller_;
  bool service_failing_ = false;
};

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

  Host host(options.inputs);
  const auto interval = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(options.interval_seconds));
  auto next = Clock::now();
  for (long poll = 1;; ++poll) {
    host.Poll();
    if (options.count != 0 && poll >= options.count) return 0;
    next += interval;
    if (next < Clock::now()) next = Clock::now();  // late: go on at once, without a burst
    if (WaitForStop(stops, next)) return 0;
  }
}
