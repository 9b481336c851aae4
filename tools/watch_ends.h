// What ends vqtcli watch besides its count of changes: SIGINT or SIGTERM, and the reader of its
// standard output going away (`watch | head -1`).
//
// A stop ends the watch within moments at any point. Between polls it ends the wait at once.
// In a poll (or the first connect), the tool is inside the library, whose calls wait out
// signals (the connect takes two quiet periods, a read an exchange or more), so the stop ends
// the program right there, status 0, as the signal's default action would with its own
// status: nothing of the tool's is in flight then (every line printed is flushed at once).
// While a recording proxy runs in a thread of the tool (--record), ending the program at once
// would lose the recording's last events, so the stop is taken between the reads of two inputs
// instead, at most one read late.
//
// The reader going away is seen from the descriptor (poll() reports an error on a pipe without
// reader, a hang-up on a terminal or socket), while the watch waits between polls, so that a
// steady input, which prints nothing, still notices it within one interval; and from a write
// that fails on it.
#ifndef VQTCLI_TOOLS_WATCH_ENDS_H
#define VQTCLI_TOOLS_WATCH_ENDS_H

#include <chrono>

namespace vqttool {

class WatchEnds {
 public:
  enum class End { kNone, kStop, kOutputClosed };

  // Catches SIGINT and SIGTERM, and ignores SIGPIPE, so that a write to a pipe without reader
  // fails instead of ending the program. Stays so for the rest of the program: a stop that
  // comes while the tool winds down (a recording's last closes) is the one already under way.
  // `end_polls_at_once`: a stop inside the library ends the program at once (InsideLibrary).
  explicit WatchEnds(bool end_polls_at_once);
  WatchEnds(const WatchEnds&) = delete;
  WatchEnds& operator=(const WatchEnds&) = delete;

  // Waits until `until`, a stop, or standard output's reader going away; which came first
  // (kNone: the time is up).
  End WaitUntil(std::chrono::steady_clock::time_point until) const;
  // Whether a stop has come.
  bool StopAsked() const;
  // Whether standard output's reader has gone away, as the descriptor tells now.
  static bool OutputClosed();

  // Around the watch's calls into the library (its connect, each poll), where nothing of the
  // tool's own is in flight: while one lives, a stop ends the program at once with status 0,
  // where the constructor allowed that; otherwise the stop waits to be asked about (StopAsked).
  class InsideLibrary {
   public:
    explicit InsideLibrary(const WatchEnds& ends);
    ~InsideLibrary();
    InsideLibrary(const InsideLibrary&) = delete;
    InsideLibrary& operator=(const InsideLibrary&) = delete;
  };

 private:
  bool end_polls_at_once_;
};

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_WATCH_ENDS_H
