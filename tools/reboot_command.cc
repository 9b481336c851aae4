// vqtcli reboot [--wait SECONDS]: the reset line, and with --wait the wait for the service to
// come back.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <vqtcli/vqtcli.h>

#include "argument_checks.h"
#include "bounded_run.h"
#include "command_table.h"
#include "failure_sentences.h"

namespace vqttool {
namespace {

// The library's wait for the service: one quiet period.
constexpr std::chrono::milliseconds kQuietPeriod{100};

// The reboot exchange, as a status for RunBefore: 0 when the line was taken.
int RebootExchange() {
  VQTCliFactory factory;
  std::unique_ptr<Rebooter> rebooter(factory.getRebooter());
  if (rebooter == nullptr) return kUnreachable;
  try {
    rebooter->tryToReboot();
  } catch (const CommandFailureException&) {
    return kRefused;
  }
  return kSuccess;
}

// 0 when a fresh connection to the service opens and learns its prompt.
int Probe() {
  VQTCliFactory factory;
  std::unique_ptr<CliCommander> probe(factory.getCliCommander());
  return probe != nullptr ? 0 : 1;
}

// Sends the reset line. Throws ToolError.
void Reboot() {
  switch (RebootExchange()) {
    case kSuccess:
      return;
    case kUnreachable:
      throw Unreachable();
    default:
      throw RebootDropped();
  }
}

// Reboots, then waits for the service to go away and answer again. Every exchange runs under
// one deadline, so the tool returns within `wait_seconds` and one quiet period whatever the
// service does: probes start until `wait_seconds` have passed and none outlives the quiet
// period after that. Throws ToolError.
void RebootAndWait(double wait_seconds) {
  const auto start = Clock::now();
  const auto until = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(wait_seconds));
  const auto hard_deadline = until + kQuietPeriod;
  const std::optional<int> taken = RunBefore(hard_deadline, RebootExchange);
  if (!taken) throw RebootNotTaken(wait_seconds);
  if (*taken == kUnreachable) throw Unreachable();
  if (*taken != kSuccess) throw RebootDropped();

  const auto pause = [&until] {
    std::this_thread::sleep_for(std::min<Clock::duration>(kQuietPeriod, until - Clock::now()));
  };
  // First see the service go away (a device that restarts without a visible gap gets a short
  // grace period), then wait for it to answer again.
  const auto going_down_until = std::min(until, start + std::chrono::seconds(2));
  bool went_down = false;
  while (Clock::now() < going_down_until) {
    const std::optional<int> answered = RunBefore(hard_deadline, Probe);
    if (answered != 0) {
      went_down = true;
      break;
    }
    pause();
  }
  if (!went_down) return;
  while (Clock::now() < until) {
    if (RunBefore(hard_deadline, Probe) == 0) return;
    if (Clock::now() < until) pause();
  }
  throw NotBackAfterReboot(wait_seconds);
}

class RebootCommand : public Command {
 public:
  RebootCommand() : Command("reboot", "restart the device") {}

  void AddArguments(CLI::App& command) override {
    wait_option_ = command
                       .add_option("--wait", wait_text_,
                                   "return only once the service answers again; fail after "
                                   "SECONDS (up to " +
                                       std::to_string(kMaxWaitSeconds) + ")")
                       ->type_name("SECONDS");
  }

  void Check(const ToolOptions&) override {
    if (wait_option_->count() > 0) wait_seconds_ = ParseWaitSeconds(wait_text_);
  }

  ExitStatus Run(const ToolOptions&) override {
    if (wait_option_->count() > 0) {
      RebootAndWait(wait_seconds_);
    } else {
      Reboot();
    }
    return kSuccess;
  }

 private:
  std::string wait_text_;
  const CLI::Option* wait_option_ = nullptr;
  double wait_seconds_ = 0;
};

}  // namespace

std::unique_ptr<Command> MakeRebootCommand() { return std::make_unique<RebootCommand>(); }

}  // namespace vqttool
