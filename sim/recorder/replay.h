// Serves a recording (recording.h) as the service it was made against: for each connection
// the recorded service bytes go out with their recorded delays, each delay counted from the
// step before it, as the client's recorded lines arrive. A greeting that paused, a prompt in
// two pieces, a late answer, a flood or a hang-up at a given line come back as they happened.
// A line other than the recording's at that point is answered with kReplayMismatchReply, the
// connection is closed, and the transcript records a "mismatch". One thread, one poll loop;
// used by vqt-cli-sim --replay. Its memory is bounded as the service's is: the recording once
// (kMaxLoadedRecordingBytes), and what clients make it hold (kMaxHeldBytes, kMaxConnections).
#ifndef VQTCLI_SIM_REPLAY_H
#define VQTCLI_SIM_REPLAY_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/loop/poll_loop.h"
#include "sim/loop/service_observer.h"
#include "sim/recorder/recording.h"
#include "sim/recorder/replay_script.h"

namespace vqtsim {

class Transcript;

// Written, followed by the line received, to a line the recording does not have at that point.
inline const char kReplayMismatchReply[] = "Error: not in the recording at this point: ";

// The most memory the replay takes, whatever its clients do: the recording as loaded
// (kMaxLoadedRecordingBytes), what all connections hold together (kMaxHeldBytes, as the
// service), the handling of one line at a time (and, while loading, of one line of the file:
// its text, its JSON string and its bytes), and the program itself.
constexpr std::size_t kMaxReplayMemoryBytes = std::size_t{256} << 20;

struct ReplayOptions {
  std::string socket_path;
  std::string recording_path;
  std::string transcript_path;  // "" = none
  // false: the n-th connection accepted gets the n-th recorded one. true: each connection gets
  // the first unused recorded connection whose first command line (the first line that is not
  // empty: a library connection's first line is the empty line that learns the prompt) is the
  // one it sends; until it has sent that line, it is served from the first unused recorded
  // connection that has a command line.
  bool match_first_line = false;
};

class Replay : private PollLoop::Server {
 public:
  // Loads the recording (replay_script.h) and listens on options.socket_path; throws
  // std::runtime_error, with one sentence, when it cannot.
  explicit Replay(ReplayOptions options);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // Serves until Stop().
  void Run();
  // Makes Run() return soon. Safe from any thread and from a signal handler.
  void Stop();
  const std::string& path() const { return options_.socket_path; }

 private:
  using Clock = std::chrono::steady_clock;
  using Step = ReplayStep;
  using Script = ReplayScript;
  struct Live {
    int fd = -1;
    int number = 0;
    Script* script = nullptr;     // null: the recording has no connection left for it
    bool matched = false;         // match_first_line: `script` is chosen, not only served
    std::size_t cursor = 0;       // the next step
    Clock::time_point last_done;  // when the step before `cursor` was done
    std::string input;            // client bytes not yet taken as a line
    std::size_t searched = 0;     // the bytes of `input` known to hold no line feed
    bool client_ended = false;
    // A kSend step's bytes, not copied: every connection that replays them shares the script's.
    const std::string* output = nullptr;
    std::size_t written = 0;
    // False once a write failed: the client reads no more, but what it sent before it went is
    // still read and matched, without waiting out the recorded delays.
    bool client_reads = true;
    std::size_t counted = 0;  // what it holds, as last added to held_bytes_
    bool mismatched = false;  // or dropped: its end is no mismatch of its own
    bool done = false;
  };

  // The rounds of the loop (PollLoop::Server).
  bool Prepare(PollRound& round) override;
  void Watch(PollRound& round) override;
  void Accept(int fd) override;
  void Handle(const PollRound& round) override;

  Script* ScriptForNewConnection();
  // Whether the client's bytes are read now: only while no line of it waits to be taken, so
  // that a client that sends while the replay waits out a delay or an unread greeting is
  // held back by its socket, not buffered.
  static bool WantsInput(Live& live);
  // Whether `input` holds a whole line; the search goes on from where the last one ended.
  static bool HasLine(Live& live);
  // The first whole line of `input`, taken from it.
  static std::optional<std::string> NextLine(Live& live);
  void ReadFrom(Live& live);
  // Does every step of `live` that can be done now, and counts again what it holds.
  void Advance(Live& live, Clock::time_point now);
  void DoSteps(Live& live, Clock::time_point now);
  // The client's line at a kLine step: whether it is the recording's (switching to the
  // recorded connection it matches first, in match_first_line mode).
  bool TakeLine(Live& live, const std::string& line, const Step& step);
  void Mismatch(Live& live, const std::string* line, const std::string& reason);
  void Drop(Live& live, const std::string& reason);
  void WriteOutput(Live& live);
  void Close(Live& live);
  // Counts again what `live` holds, and drops the largest holders while all connections hold
  // more than kMaxHeldBytes.
  void Recount(Live& live);
  std::optional<Clock::time_point> NextDue(const Live& live) const;

  ReplayOptions options_;
  std::vector<Script> scripts_;
  std::size_t next_in_order_ = 0;
  std::unique_ptr<Transcript> transcript_;
  ServiceObservers observers_;  // the transcript, as the service's
  PollLoop loop_;
  int next_number_ = 1;
  std::size_t held_bytes_ = 0;  // what the connections hold together, as allocated
  std::vector<std::unique_ptr<Live>> connections_;
  // The connections polled this round, from this place in the round on.
  std::size_t polled_ = 0;
  std::size_t first_polled_ = 0;
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_REPLAY_H
