#include "watch.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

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

// The first poll, whose failures end the tool as the input command's would; nullopt when a
// stop came.
std::optional<std::vector<InputReading>> FirstPoll(InputWatcher& watcher, const WatchEnds& ends) {
  std::optional<std::vector<InputReading>> polled;
  try {
    const WatchEnds::InsideLibrary inside(ends);
    polled = watcher.Poll([&ends] { return ends.StopAsked(); });
  } catch (const InitialisationFailureException&) {
    throw Unreachable();
  } catch (const NotInitialisedExcpetion&) {
    throw Unreachable();
  } catch (const CommandFailureException&) {
    throw Broken(CliFailure::kindOf(), "reading the inputs");
  }
  if (!polled) return std::nullopt;
  const std::vector<InputReading>& readings = *polled;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const WatchedInput& input = watcher.inputs()[i];
    if (readings[i].outcome == InputReading::Outcome::kNotALevel) {
      throw BadInputReply(input.name, readings[i].text);
    }
    if (readings[i].outcome == InputReading::Outcome::kUnknownCard) {
      throw UnknownCard(input.slot, readings[i].text);
    }
  }
  return polled;
}

// The watch after its first levels; how it ended.
WatchEnd WatchChanges(const WatchPlan& plan, InputWatcher& watcher, const WatchEnds& ends,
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
    std::optional<std::vector<InputReading>> polled;
    bool failed = false;
    CliFailure::Kind failure = CliFailure::Kind::kUnreachable;
    try {
      const WatchEnds::InsideLibrary inside(ends);
      polled = watcher.Poll([&ends] { return ends.StopAsked(); });
    } catch (const InitialisationFailureException&) {
      failed = true;
    } catch (const NotInitialisedExcpetion&) {
      failed = true;
    } catch (const CommandFailureException&) {
      failed = true;
      failure = CliFailure::kindOf();
    }
    if (ends.StopAsked()) return WatchEnd::kStopped;
    if (failed) {
      // Told once; the polls go on failing at once until the service answers.
      if (!away) Tell(ServiceWentAway(failure));
      away = true;
      continue;
    }
    if (away) Tell(ServiceAnswersAgain());
    away = false;
    const std::vector<InputReading>& readings = *polled;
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
      if (plan.changes != 0 && ++changes >= plan.changes) return WatchEnd::kCounted;
    }
  }
}

}  // namespace

WatchEnd Watch(const WatchPlan& plan) {
  // A recording proxy in a thread of the tool must see the last closes: no end at once then.
  const WatchEnds ends(ServiceBehindProxy() == nullptr);
  std::optional<InputWatcher> watcher;
  {
    const WatchEnds::InsideLibrary inside(ends);
    watcher.emplace(plan.inputs);
  }
  try {
    const std::optional<std::vector<InputReading>> first = FirstPoll(*watcher, ends);
    if (!first) return WatchEnd::kStopped;
    std::vector<std::string> shown(plan.inputs.size());  // the level last printed
    for (std::size_t i = 0; i < first->size(); ++i) {
      PrintLevel(plan.inputs[i].name, (*first)[i].text, plan.json);
      shown[i] = (*first)[i].text;
    }
    return WatchChanges(plan, *watcher, ends, std::move(shown));
  } catch (const OutputClosed&) {
    return WatchEnd::kOutputClosed;
  }
}

}  // namespace vqttool
