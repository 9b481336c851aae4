// A command sender that tells which connection it is on.
//
// Why not the sender alone: it reconnects by itself, after a failed exchange, after a reply
// that ended without the prompt, and when the service closed the connection while it was idle
// (a device that restarted between two commands), and it tells nobody. What a poller learnt
// of the device over one connection, the cards in its slots, may be wrong on the next one, so
// the poller asks before and after each exchange whether it is still on the same connection.
#ifndef VQTCLI_INPUTS_KEPT_CONNECTION_H
#define VQTCLI_INPUTS_KEPT_CONNECTION_H

#include <sys/types.h>

#include <optional>

#include <vqtcli/transport.h>

namespace vqtcli {

class KeptConnection : public VQTCliCommandSender {
 public:
  // One value for as long as the current connection lasts, another for each new one (the
  // socket's inode number, which the kernel does not hand out twice while it counts up); none
  // while there is no live connection: the handle is closed, or the service has closed its end
  // (the next exchange connects anew). Looks without reading anything and without waiting;
  // errno is kept.
  std::optional<ino_t> Identity() const;
};

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_KEPT_CONNECTION_H
