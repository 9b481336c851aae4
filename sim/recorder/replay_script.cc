/*
 * Builds the replay's step lists from recorded events taken one at a time, with a running total of
 * the memory they take. Add finds or creates the connection's entry; service events become steps
 * directly, while client bytes gather in a carry until a line feed completes a line. AddStep turns
 * event times into delays. Finish comes after the last Add and moves the scripts out.
 */
#include "sim/recorder/replay_script.h"

#include <algorithm>
#include <stdexcept>

#include "sim/base/held_bytes.h"

namespace vqtsim {
namespace {

// The replay performs these steps itself, so they carry a delay; the other kinds wait for the
// client.
bool IsServiceStep(ReplayStep::Kind kind) {
  return kind == ReplayStep::Kind::kSend || kind == ReplayStep::Kind::kShutdown ||
         kind == ReplayStep::Kind::kClose;
}

}  // namespace

// `before` must already be part of the total, or the subtraction would wrap. With 1000 held,
// growing a room from 64 to 128 gives 1064. A throw leaves the total unchanged.
void ReplayScripts::Count(std::size_t before, std::size_t after) {
  if (held_bytes_ - before + after > kMaxLoadedRecordingBytes) {
    throw std::runtime_error("the recording takes more than the " +
                             std::to_string(kMaxLoadedRecordingBytes) +
                             " bytes of memory a replay may give it");
  }
  held_bytes_ = held_bytes_ - before + after;
}

// Room for one more element in `items`, counted before it is taken: the array grows as the
// standard library would, to twice its size.
template <class Items>
void ReplayScripts::MakeRoom(Items& items) {
  if (items.size() < items.capacity()) return;
  // Doubling a capacity of 0 would give no room, so growth starts at 4, then 8, 16.
  const std::size_t grown = std::max<std::size_t>(2 * items.capacity(), 4);
  const std::size_t element = sizeof(typename Items::value_type);
  Count(items.capacity() * element, grown * element);
  items.reserve(grown);
}

void ReplayScripts::Append(std::string& text, const std::string& more) {
  const std::size_t needed = text.size() + more.size();
  if (needed > text.capacity()) {
    // Counted before it is taken, as the string would grow: to twice its room at least.
    const std::size_t room = std::max(needed, 2 * text.capacity());
    const std::size_t counted = room + 1 + kAllocationOverheadBytes;
    Count(HeapBytes(text), counted);
    text.reserve(room);
    // The string may have reserved more than asked. The estimate gives way to what HeapBytes now
    // reports, so that a later Count with that figure as `before` takes off exactly what was
    // added.
    held_bytes_ = held_bytes_ - counted + HeapBytes(text);
  }
  text += more;
}

void ReplayScripts::AddStep(Building& building, ReplayStep::Kind kind, std::int64_t at,
                            std::string bytes) {
  // Counted without overflow, whatever the recorded times: an earlier time is no delay.
  std::int64_t delay = 0;
  if (at > building.previous) {
    // Unsigned arithmetic gives the right gap even where the signed difference would overflow:
    // from -5 to the largest int64 it is 2^63 + 4.
    const std::uint64_t after =
        static_cast<std::uint64_t>(at) - static_cast<std::uint64_t>(building.previous);
    if (IsServiceStep(kind) && after > static_cast<std::uint64_t>(kMaxReplayDelayMicros)) {
      throw std::runtime_error(
          "a delay of " + std::to_string(after) + " us since the step before, longer than the " +
          std::to_string(kMaxReplayDelayMicros) + " us (an hour) a replay waits");
    }
    if (IsServiceStep(kind)) delay = static_cast<std::int64_t>(after);
  }
  // Moves even when the time went backwards: service steps at 100, 80 and 130 get delays of 0 for
  // the second and 50 for the third.
  building.previous = at;
  ReplayScript& script = building.script;
  if (kind == ReplayStep::Kind::kLine)
    script.longest_line = std::max(script.longest_line, bytes.size());
  MakeRoom(script.steps);
  Count(0, HeapBytes(bytes));
  script.steps.push_back(ReplayStep{kind, delay, std::move(bytes)});
}

void ReplayScripts::Add(RecordedEvent&& event) {
  auto known = index_.find(event.connection);
  if (known == index_.end()) {
    MakeRoom(building_);
    // The index keeps a place, not a pointer, because building_ moves its elements when it grows.
    known = index_.emplace(event.connection, building_.size()).first;
    building_.emplace_back();
    building_.back().script.number = event.connection;
  }
  Building& building = building_[known->second];
  const bool client = event.from == Side::kClient;
  switch (event.kind) {
    case RecordedEvent::Kind::kConnect:
      // A connect makes no step; it only sets the time from which the first step's delay counts.
      building.previous = event.micros;
      break;
    case RecordedEvent::Kind::kData: {
      if (!client) {
        AddStep(building, ReplayStep::Kind::kSend, event.micros, std::move(event.bytes));
        break;
      }
      // With "ab" carried, the bytes "c\nde" make the line step "abc" and leave "de" carried.
      Append(building.carry, event.bytes);
      std::size_t start = 0;
      for (std::size_t end; (end = building.carry.find('\n', start)) != std::string::npos;
           start = end + 1) {
        AddStep(building, ReplayStep::Kind::kLine, event.micros,
                building.carry.substr(start, end - start));
      }
      const std::size_t carried = HeapBytes(building.carry);
      building.carry.erase(0, start);
      if (building.carry.empty()) building.carry = std::string();
      Count(carried, HeapBytes(building.carry));
      break;
    }
    case RecordedEvent::Kind::kShutdown:
    case RecordedEvent::Kind::kClose:
      if (!client) {
        const bool close = event.kind == RecordedEvent::Kind::kClose;
        AddStep(building, close ? ReplayStep::Kind::kClose : ReplayStep::Kind::kShutdown,
                event.micros, "");
        break;
      }
      if (!building.carry.empty()) {
        // Taken before the move empties the carry. AddStep counts the same bytes again as the
        // step's own, so the carry's share comes off afterwards.
        const std::size_t carried = HeapBytes(building.carry);
        AddStep(building, ReplayStep::Kind::kLine, event.micros, std::move(building.carry));
        building.script.steps.back().unterminated = true;
        building.carry = std::string();
        Count(carried, 0);
      }
      // A client's shutdown and its close each add this step; when both were recorded, the replay
      // passes the second at once, since client_ended stays set.
      AddStep(building, ReplayStep::Kind::kClientEnd, event.micros, "");
      break;
  }
}

std::vector<ReplayScript> ReplayScripts::Finish() && {
  std::vector<ReplayScript> scripts;
  scripts.reserve(building_.size());
  for (Building& building : building_) {
    ReplayScript& script = building.script;
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
      const ReplayStep& step = script.steps[i];
      // Empty lines are skipped: for a send, an empty line, a send and the line "show", the index
      // is 3.
      if (step.kind == ReplayStep::Kind::kLine && !step.bytes.empty()) {
        script.first_command = i;
        break;
      }
    }
    scripts.push_back(std::move(script));
  }
  building_.clear();
  index_.clear();
  return scripts;
}

}  // namespace vqtsim
