// What the replay (replay.h) makes of a recording: for each recorded connection the steps
// it replays, in order, built event by event as the file is read, within stated bounds.
#ifndef VQTCLI_SIM_REPLAY_SCRIPT_H
#define VQTCLI_SIM_REPLAY_SCRIPT_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/recorder/recording.h"

namespace vqtsim {

// The longest a replay waits before a step of the service: a longer delay in a recording is
// refused when it is loaded. A client's line may come any time later.
constexpr std::int64_t kMaxReplayDelayMicros = std::int64_t{3600} * 1000000;  // an hour
// The most memory a recording takes once loaded, counted as allocated: its steps and their
// bytes, held once for every connection that replays them.
constexpr std::size_t kMaxLoadedRecordingBytes = std::size_t{128} << 20;

struct ReplayStep {
  enum class Kind {
    kSend,       // write `bytes` to the client
    kLine,       // wait for the client's line `bytes` (without its line feed)
    kClientEnd,  // wait for the client to end its side of the connection
    kShutdown,   // end the service's side (a half-close)
    kClose       // close the connection
  };
  Kind kind;
  std::int64_t delay_us = 0;  // kSend, kShutdown, kClose: after the step before it
  std::string bytes;
  bool unterminated = false;  // kLine: the client ended the connection without a line feed
};

// One recorded connection, as replayed.
struct ReplayScript {
  int number = 0;
  std::vector<ReplayStep> steps;
  std::optional<std::size_t> first_command;  // index of its first non-empty kLine step
  std::size_t longest_line = 0;
  bool used = false;
};

class ReplayScripts {
 public:
  // Takes the next event of the recording (in the file's order; its connect first). Throws
  // std::runtime_error, with one sentence, for a service step more than kMaxReplayDelayMicros
  // after the step before it, and when the scripts would take more than
  // kMaxLoadedRecordingBytes.
  void Add(RecordedEvent&& event);
  // The scripts, in the order of their connects.
  std::vector<ReplayScript> Finish() &&;
  // What the scripts take so far, counted as allocated.
  std::size_t held_bytes() const { return held_bytes_; }

 private:
  struct Building {
    ReplayScript script;
    std::int64_t previous = 0;  // when the step before the next one happened
    std::string carry;          // client bytes not yet ended by a line feed
  };
  void AddStep(Building& building, ReplayStep::Kind kind, std::int64_t at, std::string bytes);
  // Counts a room that was `before` bytes and is to be `after`; throws, before it is taken,
  // when that would go beyond the bound.
  void Count(std::size_t before, std::size_t after);
  template <class Items>
  void MakeRoom(Items& items);
  void Append(std::string& text, const std::string& more);

  std::vector<Building> building_;
  std::map<int, std::size_t> index_;  // connection number -> its place in building_
  std::size_t held_bytes_ = 0;
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_REPLAY_SCRIPT_H
