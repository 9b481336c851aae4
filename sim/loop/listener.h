// The listening UNIX socket of the service.
#ifndef VQTCLI_SIM_LISTENER_H
#define VQTCLI_SIM_LISTENER_H

#include <chrono>
#include <optional>
#include <string>

namespace vqtsim {

// True when a service accepts connections on `path` right now.
bool SomethingAccepts(const std::string& path);

// Listens on `path` (nonblocking, close-on-exec) and returns the descriptor. A socket file
// on which nothing listens is stale and is replaced. Throws std::runtime_error, with one
// sentence, when a live service is there, when something other than a socket is there, or
// when the socket cannot be made.
int ListenOn(const std::string& path);

// Out of descriptors, accepting waits for a connection to close, or this long at most (the
// shortage may be the whole system's).
constexpr std::chrono::seconds kAcceptPause{1};

// Takes the next connection waiting on `listen_fd` (nonblocking, close-on-exec); -1 when none
// waits. With the process (or the system) out of descriptors, also -1, and `*accept_again_at`
// is set kAcceptPause ahead: the connection stays in the backlog, so polling the listener again
// at once would spin.
int AcceptNext(int listen_fd,
               std::optional<std::chrono::steady_clock::time_point>* accept_again_at);

}  // namespace vqtsim

#endif  // VQTCLI_SIM_LISTENER_H
