// vqtcli watch: each input's level once, then one line for each change, read the fast way (the
// library's InputPoller: each card looked up once, every input one query on one kept
// connection), until SIGINT or SIGTERM, or until the reader of its output goes away.
//
// Standard output, one line each, flushed at once:
//   TIME INPUT LEVEL                            2024-05-01T12:00:00.250Z 1.2 high
//   {"time":TIME,"input":INPUT,"state":LEVEL}   with --json, keys in this order
// TIME is the UTC time of the read, to the millisecond. Standard error gets one sentence for
// each event that is not a level: the service went away, it answers again, an input answers
// neither high nor low, a slot holds an unknown card (told once while it lasts).
#ifndef VQTCLI_TOOLS_WATCH_H
#define VQTCLI_TOOLS_WATCH_H

#include <string>
#include <vector>

namespace vqttool {

// An input named SLOT.INPUT, its name checked (tools/argument_checks.h).
struct WatchedInput {
  std::string name;  // "1.2"
  int slot = 0;      // 1
};

constexpr double kDefaultWatchIntervalSeconds = 0.2;

struct WatchPlan {
  std::vector<WatchedInput> inputs;
  double interval_seconds = kDefaultWatchIntervalSeconds;  // from one poll's start to the next
  int changes = 0;  // end after this many changes; 0: only on SIGINT or SIGTERM
  bool json = false;
};

enum class WatchEnd {
  kStopped,       // SIGINT or SIGTERM (tools/watch_ends.h): status 0
  kCounted,       // the plan's count of changes was printed: status 0
  kOutputClosed,  // the reader of standard output went away: status kOutputClosed, no sentence
};

// Watches until SIGINT or SIGTERM, until the plan's count of changes has been printed, or until
// the reader of standard output goes away, noticed within one interval while nothing changes;
// then returns how it ended. A stop during a poll may end the program there, status 0
// (tools/watch_ends.h). A failure of the first poll ends it as the input command would end
// (ToolError: the service cannot be reached, status 3; an answer that is no level, 7; an
// unknown card, 8). Later, the service going away is told and waited out: the cards are looked
// up again once it answers, and what changed meanwhile is printed. Throws ToolError (status 1)
// when standard output cannot be written for another reason than a reader gone.
WatchEnd Watch(const WatchPlan& plan);

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_WATCH_H
