// The listening UNIX socket of the service.
#ifndef VQTCLI_SIM_LISTENER_H
#define VQTCLI_SIM_LISTENER_H

#include <string>

namespace vqtsim {

// True when a service accepts connections on `path` right now.
bool SomethingAccepts(const std::string& path);

// Listens on `path` (nonblocking, close-on-exec) and returns the descriptor. A socket file
// on which nothing listens is stale and is replaced. Throws std::runtime_error, with one
// sentence, when a live service is there, when something other than a socket is there, or
// when the socket cannot be made.
int ListenOn(const std::string& path);

}  // namespace vqtsim

#endif  // VQTCLI_SIM_LISTENER_H
