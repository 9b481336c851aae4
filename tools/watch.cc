#include "watch.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

#include <vqtcli/vqtcli.h>

#include "argument_checks.h"
#include "failure_sentences.h"
#include "recorded_run.h"
#include "sim/base/json_line.h"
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
    vqtsim::JsonObject line(vqtsim::JsonObject::KeyOrder::kAsSet);
    line.Set("time", Timestamp()).Set("input", name).Set("state", level);
    std::cout << line.DumpReplacingInvalid() << '\n';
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
std::optional<std::vector<InputReading>> FirstPoll(InputWatcher& watcher,
                                                   const WatchEnds& ends) {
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

std::string WatchHelp() {
  return R"(Each input's level is printed once, then one line for each change, at once:
  TIME INPUT LEVEL                            2024-05-01T12:00:00.250Z 1.2 high
  {"time":TIME,"input":INPUT,"state":LEVEL}   with --json, keys in this order
TIME is the UTC time of the read. Each card is looked up once, and the inputs are read on
one kept connection. When the service goes away, watch says so on standard error, waits for
it, says when it answers again, looks the cards up again and prints what changed. An input
that answers neither high nor low, or a slot that holds an unknown card, is told on standard
error once while it lasts. SIGINT or SIGTERM ends watch at once with status 0, also in the
middle of a read (with --record, once the exchange under way is over). When the reader of
its standard output goes away (watch ... | head -1), watch ends within one interval, also
while nothing changes, with status 9 and no sentence. A failure of the first read ends it
as input would.)";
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

WatchEnd Watch(const WatchPlan& plan) {
  // A recording proxy in a thread of the tool must see the last closes: no end at once then.
  const WatchEnds ends(RecordedRun::RecordedService() == nullptr);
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
