// Where the device's CLI service listens, and how a host off the device points elsewhere.
#ifndef VQTCLI_CLI_SOCKET_PATH_H
#define VQTCLI_CLI_SOCKET_PATH_H

#include <string>

namespace vqtcli {

constexpr const char* kDeviceSocketPath = "/devices/cli_no_auth/cli.socket";

// $VQT_CLI_SOCKET when it is set and not empty, else the device's path. Read with
// secure_getenv, so a set-user-ID or set-group-ID host always uses the device's path.
std::string CliSocketPath();

}  // namespace vqtcli

#endif  // VQTCLI_CLI_SOCKET_PATH_H
