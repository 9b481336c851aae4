#include "watch.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

#include <vqtcli/vqtcli.h>

#include "argument_checks.h"
#include "failure_sentences.h"
#include "sim/json_line.h"

namespace vqttool {
namespace {

using Clock = std::chrono::steady_clock;

// The current time in UTC, to the millisecond: "2024-05-01T12:00:00.250Z".
std::string Timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
  return text;
}

void PrintLevel(const std::string& name, const std::string& level, bool json) {
  if (json) {
    vqtsim::JsonObject line(vqtsim::JsonObject::KeyOrder::kAsSet);
    line.Set("time", Timestamp()).Set("input", name).Set("state", level);
    std::cout << line.DumpReplacingInvalid() << '\n';
  } else {
    std::cout << Timestamp() << ' ' << name << ' ' << level << '\n';
  }
  // A watcher's reader waits for each line: none is held back in a buffer.
  std::cout.flush();
  if (!std::cout) throw CannotWriteOutput();
}

void Tell(const std::string& sentence) { std::cerr << "vqtcli: " << sentence << '\n'; }

// SIGINT and SIGTERM blocked while it lives, so that they wait for WaitForStop and never cut an
// exchange short. One that came meanwhile is taken before the mask is restored: it ends the
// watch as the stop it asked for, not the tool by its default action.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&stops_);
    sigaddset(&stops_, SIGINT);
    sigaddset(&stops_, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops_, &saved_);
  }
  ~StopSignals() {
    const timespec now{0, 0};
    while (sigtimedwait(&stops_, nullptr, &now) > 0) {
    }
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Waits until `until`, or until a stop signal comes: true then.
  bool WaitForStop(Clock::time_point until) const {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now());
      const long long nanos = left.count() > 0 ? left.count() : 0;
      const timespec timeout{static_cast<std::time_t>(nanos / 1000000000),
                             static_cast<long>(nanos % 1000000000)};
      if (sigtimedwait(&stops_, nullptr, &timeout) > 0) return true;
      if (errno != EINTR) return false;  // EAGAIN: the time is up
    }
  }

 private:
  sigset_t stops_;
  sigset_t saved_;
};

// The sentence for an input that gave no level; "" for a level.
std::string NoLevelSentence(const WatchedInput& input, const InputReading& reading) {
  switch (reading.outcome) {
    case InputReading::Outcome::kNotALevel:
      return BadInputReply(input.name, reading.text).sentence;
    case InputReading::Outcome::kUnknownCard:
      return UnknownCard(input.slot, reading.text).sentence;
    case InputReading::Outcome::kLevel:
      break;
  }
  return "";
}

// The first poll, whose failures end the tool as the input command's would.
std::vector<InputReading> FirstPoll(InputWatcher& watcher) {
  std::vector<InputReading> readings;
  try {
    readings = watcher.Poll();
  } catch (const InitialisationFailureException&) {
    throw Unreachable();
  } catch (const NotInitialisedExcpetion&) {
    throw Unreachable();
  } catch (const CommandFailureException&) {
    throw Broken(CliFailure::kindOf(), "reading the inputs");
  }
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const WatchedInput& input = watcher.inputs()[i];
    if (readings[i].outcome == InputReading::Outcome::kNotALevel) {
      throw BadInputReply(input.name, readings[i].text);
    }
    if (readings[i].outcome == InputReading::Outcome::kUnknownCard) {
      throw UnknownCard(input.slot, readings[i].text);
    }
  }
  return readings;
}

}  // namespace

std::string WatchHelp() {
  return R"(Each input's level is printed once, then one line for each change, at once:
  TIME INPUT LEVEL                            2024-05-01T12:00:00.250Z 1.2 high
  {"time":TIME,"input":INPUT,"state":LEVEL}   with --json, keys in this order
TIME is the UTC time of the read. Each card is looked up once, and the inputs are read on
one kept connection. When the service goes away, watch says so on standard error, waits for
it, says when it answers again, looks the cards up again and prints what changed. An input
that answers neither high nor low, or a slot that holds an unknown card, is told on standard
error once while it lasts. SIGINT or SIGTERM ends watch with status 0; a failure of the
first read ends it as input would.)";
}

WatchPlan PlanWatch(const std::vector<std::string>& names,
                    const std::optional<std::string>& interval,
                    const std::optional<std::string>& count, bool json) {
  WatchPlan plan;
  for (const std::string& name : names) {
    WatchedInput input;
    input.name = name;
    input.slot = CheckInputName(name);
    const std::vector<std::string> fields = StringSplitter().splitString(name, '.');
    input.slot_text = fields[0];
    input.input = fields[1];
    plan.inputs.push_back(input);
  }
  if (interval) plan.interval_seconds = ParseIntervalSeconds(*interval);
  if (count) plan.changes = ParseChangeCount(*count);
  plan.json = json;
  return plan;
}

void Watch(const WatchPlan& plan) {
  const StopSignals stops;
  InputWatcher watcher(plan.inputs);
  const std::vector<InputReading> first = FirstPoll(watcher);
  std::vector<std::string> shown(plan.inputs.size());  // the level last printed
  for (std::size_t i = 0; i < first.size(); ++i) {
    PrintLevel(plan.inputs[i].name, first[i].text, plan.json);
    shown[i] = first[i].text;
  }
  std::vector<std::string> told(plan.inputs.size());  // the sentence of a read with no level
  bool away = false;
  int changes = 0;
  const auto interval = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(plan.interval_seconds));
  auto next = Clock::now();
  for (;;) {
    next += interval;
    if (next < Clock::now()) next = Clock::now();  // late: go on at once, without a burst
    if (stops.WaitForStop(next)) return;
    std::vector<InputReading> readings;
    bool failed = false;
    CliFailure::Kind failure = CliFailure::Kind::kUnreachable;
    try {
      readings = watcher.Poll();
    } catch (const InitialisationFailureException&) {
      failed = true;
    } catch (const NotInitialisedExcpetion&) {
      failed = true;
    } catch (const CommandFailureException&) {
      failed = true;
      failure = CliFailure::kindOf();
    }
    if (failed) {
      // Told once; the polls go on failing at once until the service answers.
      if (!away) Tell(ServiceWentAway(failure));
      away = true;
      continue;
    }
    if (away) Tell(ServiceAnswersAgain());
    away = false;
    for (std::size_t i = 0; i < readings.size(); ++i) {
      const std::string sentence = NoLevelSentence(plan.inputs[i], readings[i]);
      if (!sentence.empty()) {
        if (sentence != told[i]) Tell(sentence);
        told[i] = sentence;
        continue;
      }
      told[i].clear();
      if (readings[i].text == shown[i]) continue;
      PrintLevel(plan.inputs[i].name, readings[i].text, plan.json);
      shown[i] = readings[i].text;
      if (plan.changes != 0 && ++changes >= plan.changes) return;
    }
  }
}

}  // namespace vqttool
