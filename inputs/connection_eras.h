// Telling when what was learnt over a sender's connection may no longer hold.
//
// Why the sender alone does not serve: it reconnects by itself, after a failed exchange, after
// a reply that ended without the prompt, and when the service closed the connection while it
// was idle (a device that restarted between two commands), and it tells nobody. What a poller
// learnt of the device over one connection, the cards in its slots, may be wrong on the next.
#ifndef VQTCLI_INPUTS_CONNECTION_ERAS_H
#define VQTCLI_INPUTS_CONNECTION_ERAS_H

#include <sys/types.h>

#include <optional>

#include <vqtcli/transport.h>

namespace vqtcli {

class ConnectionEras {
 public:
  // A number that changes whenever what was learnt over `sender`'s connection may no longer
  // hold. It looks at the connection (a peek, without reading or waiting; errno is kept) and
  // counts on when it is not the one of the last look, or not open: a failed exchange leaves
  // the handle closed; an exchange may have connected anew, or closed the connection behind a
  // reply without the prompt; the service may have closed it (the next exchange connects
  // anew). What is learnt holds while the era is the one it was learnt in; look after each
  // exchange too, so that a connection the exchange made is the era's own.
  unsigned Era(const VQTCliCommandSender& sender);

 private:
  std::optional<ino_t> last_;  // the connection at the last look: its socket's inode number
  unsigned era_ = 0;
};

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_CONNECTION_ERAS_H
