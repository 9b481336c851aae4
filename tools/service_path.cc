/*
 * Keeps the name of the service behind a running proxy, which SocketPath prefers to the library's
 * own path, and explains a silent path by its length, then stat, then file type.
 */
#include "service_path.h"

#include <sys/stat.h>
#include <sys/un.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include <vqtcli/vqtcli.h>

namespace vqttool {
namespace {

std::string service_behind_proxy;  // while a recording proxy runs

}  // namespace

void SetServiceBehindProxy(const std::string& service) { service_behind_proxy = service; }

const char* ServiceBehindProxy() {
  // The pointer is into the shared string, so it holds only until the next SetServiceBehindProxy.
  return service_behind_proxy.empty() ? nullptr : service_behind_proxy.c_str();
}

std::string SocketPath() {
  if (const char* proxied = ServiceBehindProxy()) return proxied;
  return getCliSocketPath();
}

std::string UnreachableReason(const std::string& path) {
  // Equality is too long as well, as sun_path also holds the closing NUL.
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    return "the path is too long for a UNIX socket";
  }
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    std::string reason = std::strerror(errno);
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(reason[0]));
    return reason;
  }
  if (!S_ISSOCK(info.st_mode)) return "it is not a socket";
  return "nothing accepted the connection and answered with a prompt";
}

}  // namespace vqttool
