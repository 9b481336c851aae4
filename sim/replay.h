// Serves a recording (sim/recording.h) as the service it was made against: for each connection
// the recorded service bytes go out with their recorded delays, each delay counted from the
// step before it, as the client's recorded lines arrive. A greeting that paused, a prompt in
// two pieces, a late answer, a flood or a hang-up at a given line come back as they happened.
// A line other than the recording's at that point is answered with kReplayMismatchReply, the
// connection is closed, and the transcript records a "mismatch". One thread, one poll loop;
// used by vqt-cli-sim --replay.
#ifndef VQTCLI_SIM_REPLAY_H
#define VQTCLI_SIM_REPLAY_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/loop_control.h"
#include "sim/recording.h"

namespace vqtsim {

class Transcript;

// Written, followed by the line received, to a line the recording does not have at that point.
inline const char kReplayMismatchReply[] = "Error: not in the recording at this point: ";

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

class Replay {
 public:
  // Loads the recording and listens on options.socket_path; throws std::runtime_error, with
  // one sentence, when it cannot.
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
  // What one recorded connection does, in order.
  struct Step {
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
  struct Script {
    int number = 0;
    std::vector<Step> steps;
    std::optional<std::size_t> first_command;  // index of its first non-empty kLine step
    std::size_t longest_line = 0;
    bool used = false;
  };
  struct Live {
    int fd = -1;
    int number = 0;
    Script* script = nullptr;     // null: the recording has no connection left for it
    bool matched = false;         // match_first_line: `script` is chosen, not only served
    std::size_t cursor = 0;       // the next step
    Clock::time_point last_done;  // when the step before `cursor` was done
    std::string input;            // client bytes not yet taken as a line
    bool client_ended = false;
    std::string output;  // a kSend step's bytes not yet written
    std::size_t written = 0;
    bool mismatched = false;
    bool done = false;
  };

  static Script MakeScript(const RecordedConnection& connection);
  Script* ScriptForNewConnection();
  void AcceptAll();
  void ReadFrom(Live& live);
  // Does every step of `live` that can be done now.
  void Advance(Live& live, Clock::time_point now);
  // The client's line at a kLine step: whether it is the recording's (switching to the
  // recorded connection it matches first, in match_first_line mode).
  bool TakeLine(Live& live, const std::string& line, const Step& step);
  void Mismatch(Live& live, const std::string* line, const std::string& reason);
  bool WriteOutput(Live& live);
  void Close(Live& live);
  std::optional<Clock::time_point> NextDue(const Live& live) const;

  ReplayOptions options_;
  std::vector<Script> scripts_;
  std::size_t next_in_order_ = 0;
  std::unique_ptr<Transcript> transcript_;
  LoopControl loop_;
  int listen_fd_ = -1;
  int next_number_ = 1;
  std::vector<std::unique_ptr<Live>> connections_;
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_REPLAY_H
