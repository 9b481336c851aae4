/*
 * Looks the socket path up on every call, so nothing is cached.
 */
#include "cli/socket_path.h"

#include <cstdlib>

namespace vqtcli {

std::string CliSocketPath() {
  const char* overridden = secure_getenv("VQT_CLI_SOCKET");
  return overridden != nullptr && *overridden != '\0' ? overridden : kDeviceSocketPath;
}

}  // namespace vqtcli
