// Where the tool's library calls reach the CLI service, and why nothing answers there.
#ifndef VQTCLI_TOOLS_SERVICE_PATH_H
#define VQTCLI_TOOLS_SERVICE_PATH_H

#include <string>

namespace vqttool {

// The variable that names the service's socket; --socket sets it.
inline constexpr char kSocketVariable[] = "VQT_CLI_SOCKET";
// Where the service listens on the device.
inline constexpr char kDeviceSocket[] = "/devices/cli_no_auth/cli.socket";

// The socket the library's objects connect to (getCliSocketPath: the variable when it is set
// and not empty, else the device's path). While a command runs through its recording proxy
// (vqtcli --record), the service the proxy forwards to, so that sentences name that service.
std::string SocketPath();

// While a recording proxy runs (tools/recorded_run.h): the service it forwards to, set by the
// proxy's owner; "" (the default) when none runs. ServiceBehindProxy is null then.
void SetServiceBehindProxy(const std::string& service);
const char* ServiceBehindProxy();

// Why nothing answered at `path`, as far as the file system tells: "no such file or
// directory", "it is not a socket", ...
std::string UnreachableReason(const std::string& path);

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_SERVICE_PATH_H
