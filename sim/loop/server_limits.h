// The bounds on their clients that the simulator's servers keep alike: the service, and the
// recording proxy and the replay that stand in for it, so that a client meets the same limits
// whichever it reaches. Each server's own bounds stay with it (sim/service/service_options.h,
// sim/recorder/proxy.h, sim/recorder/replay.h).
#ifndef VQTCLI_SIM_LOOP_SERVER_LIMITS_H
#define VQTCLI_SIM_LOOP_SERVER_LIMITS_H

#include <cstddef>

namespace vqtsim {

// The longest line the service takes, without its line feed. A longer line is answered with
// kLineTooLongReply and the connection is dropped: the rest of the line cannot be told apart
// from the next command. The replay takes this much beyond its recording's longest line.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;
// What all connections together may hold: their unfinished lines, unread answers and
// half-given messages, counted as allocated, and each connection's own bookkeeping. Past it,
// the connection that holds most is dropped. Above the service's kMaxUnreadOutputBytes and a
// line, so that one client that does not read meets its own limit first, and over twice the
// largest reply the library takes (32 MiB), so that such a reply is delivered beside other
// clients.
constexpr std::size_t kMaxHeldBytes = std::size_t{80} << 20;
// The most connections served at once; one more is dropped as soon as it is accepted. With
// kMaxHeldBytes, it makes sure that whoever holds the most when the service is over its bound
// holds more than kMaxHeldBytes / kMaxConnections (80 KiB): a client holding less is never the
// one dropped, however many others there are.
constexpr std::size_t kMaxConnections = 1024;

}  // namespace vqtsim

#endif  // VQTCLI_SIM_LOOP_SERVER_LIMITS_H
