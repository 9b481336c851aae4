// The socket-path rule as hosts ask it. A source of its own, so that the rule is not copied
// into this function: the senders keep calling the rule directly.
#include <string>

#include <vqtcli/transport.h>

#include "cli/socket_path.h"

std::string getCliSocketPath() { return vqtcli::CliSocketPath(); }
