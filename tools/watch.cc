#include "watch.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <vqtcli/vqtcli.h>

#include "failure_sentences.h"
#include "json_output.h"
#include "service_path.h"
#include "watch_ends.h"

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

// The reader of standard output went away: the watch ends (WatchEnd::kOutputClosed).
struct OutputClosed {};

void PrintLevel(const std::string& name, const std::string& level, bool json) {
  if (json) {
    PrintJsonLine({{"time", Timestamp()}, {"input", name}, {"state", level}});
  } else {
    std::cout << Timestamp() << ' ' << name << ' ' << level << '\n';
  }
  // A watcher's reader waits for each line: none is held back in a buffer.
  std::cout.flush();
  if (std::cout) return;
  if (WatchEnds::OutputClosed()) throw OutputClosed();
  throw CannotWriteOutput();
}

void Tell(const std::string& sentence) { std::cerr << "vqtcli: " << sentence << '\n'; }

// What one read of an input gave: its level, or the failure that is no level.
struct Reading {
  std::string level;
  std::optional<ToolError> no_level;  // an answer neither high nor low, an unknown card
};

// Reads every input once, in order; nullopt when a stop came before a read. A failed exchange
// is let through (CommandFailureException); the poller then looks every card up again, and
// connects anew once the service answers.
std::optional<std::vector<Reading>> Poll(InputPoller& poller, const WatchPlan& plan,
                                         const WatchEnds& ends) {
  const WatchEnds::InsideLibrary inside(ends);
  std::vector<Reading> readings;
  for (std::size_t i = 0; i < plan.inputs.size(); ++i) {
    if (ends.StopAsked()) return std::nullopt;
    const WatchedInput& input = plan.inputs[i];
    try {
      readings.push_back({poller.tryToReadInputState(static_cast<int>(i)), std::nullopt});
    } catch (const InvalidInputStateException& e) {
      readings.push_back({"", BadInputReply(input.name, e.message)});
    } catch (const CommandFailureException&) {
      if (CliFailure::kindOf() != CliFailure::Kind::kUnknownCard) throw;
      readings.push_back({"", UnknownCard(input.slot, CliFailure::boardTypeOf())});
    }
  }
  return readings;
}

// The first poll, whose failures end the tool as the input command's would; nullopt when a
// stop came.
std::optional<std::vector<Reading>> FirstPoll(InputPoller& poller, const WatchPlan& plan,
                                              const WatchEnds& ends) {
  std::optional<std::vector<Reading>> polled;
  try {
    polled = Poll(poller, plan, ends);
  } catch (const CommandFailureException&) {
    throw Broken(CliFailure::kindOf(), "reading the inputs");
  }
  for (const Reading& reading : polled ? *polled : std::vector<Reading>{}) {
    if (reading.no_level) throw *reading.no_level;
  }
  return polled;
}

// The watch after its first levels; how it ended.
WatchEnd WatchChanges(const WatchPlan& plan, InputPoller& poller, const WatchEnds& ends,
                      std::vector<std::string> shown) {
  std::vector<std::string> told(plan.inputs.size());  // the sentence of a read with no level
  bool away = false;
  int changes = 0;
  const auto interval = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(plan.interval_seconds));
  auto next = Clock::now();
  for (;;) {
    next += interval;
    if (next < Clock::now()) next = Clock::now();  // late: go on at once, without a burst
    switch (ends.WaitUntil(next)) {
      case WatchEnds::End::kStop:
        return WatchEnd::kStopped;
      case WatchEnds::End::kOutputClosed:
        return WatchEnd::kOutputClosed;
      case WatchEnds::End::kNone:
        break;
    }
    std::optional<std::vector<Reading>> polled;
    std::optional<CliFailure::Kind> failure;
    try {
      polled = Poll(poller, plan, ends);
    } catch (const CommandFailureException&) {
      failure = CliFailure::kindOf();
    }
    if (ends.StopAsked()) return WatchEnd::kStopped;
    if (failure) {
      // Told once; the polls go on failing at once until the service answers.
      if (!away) Tell(ServiceWentAway(*failure));
      away = true;
      continue;
    }
    if (away) Tell(ServiceAnswersAgain());
    away = false;
    for (std::size_t i = 0; i < polled->size(); ++i) {
      const Reading& reading = (*polled)[i];
      if (reading.no_level) {
        if (reading.no_level->sentence != told[i]) Tell(reading.no_level->sentence);
        told[i] = reading.no_level->sentence;
        continue;
      }
      told[i].clear();
      if (reading.level == shown[i]) continue;
      PrintLevel(plan.inputs[i].name, reading.level, plan.json);
      shown[i] = reading.level;
      if (plan.changes != 0 && ++changes >= plan.changes) return WatchEnd::kCounted;
    }
  }
}

}  // namespace

WatchEnd Watch(const WatchPlan& plan) {
  // A recording proxy in a thread of the tool must see the last closes: no end at once then.
  const WatchEnds ends(ServiceBehindProxy() == nullptr);
  std::vector<std::string> names;
  for (const WatchedInput& input : plan.inputs) names.push_back(input.name);
  std::optional<InputPoller> poller;
  try {
    const WatchEnds::InsideLibrary inside(ends);
    poller.emplace(names);
  } catch (const InitialisationFailureException&) {
    throw Unreachable();
  }
  try {
    const std::optional<std::vector<Reading>> first = FirstPoll(*poller, plan, ends);
    if (!first) return WatchEnd::kStopped;
    std::vector<std::string> shown(plan.inputs.size());  // the level last printed
    for (std::size_t i = 0; i < first->size(); ++i) {
      PrintLevel(plan.inputs[i].name, (*first)[i].level, plan.json);
      shown[i] = (*first)[i].level;
    }
    return WatchChanges(plan, *poller, ends, std::move(shown));
  } catch (const OutputClosed&) {
    return WatchEnd::kOutputClosed;
  }
}

}  // namespace vqttool
