// Points the library at a socket of the test's choosing for as long as it lives.
#ifndef VQTCLI_TESTS_SUPPORT_SOCKET_PATH_OVERRIDE_H
#define VQTCLI_TESTS_SUPPORT_SOCKET_PATH_OVERRIDE_H

#include <stdlib.h>

#include <string>

namespace vqttest {

// Sets VQT_CLI_SOCKET, and restores what was there before (nothing, or the old value).
class SocketPathOverride {
 public:
  explicit SocketPathOverride(const std::string& path) {
    const char* old = getenv("VQT_CLI_SOCKET");
    had_value_ = old != nullptr;
    if (had_value_) old_value_ = old;
    setenv("VQT_CLI_SOCKET", path.c_str(), 1);
  }
  ~SocketPathOverride() {
    if (had_value_) {
      setenv("VQT_CLI_SOCKET", old_value_.c_str(), 1);
    } else {
      unsetenv("VQT_CLI_SOCKET");
    }
  }
  SocketPathOverride(const SocketPathOverride&) = delete;
  SocketPathOverride& operator=(const SocketPathOverride&) = delete;

 private:
  bool had_value_ = false;
  std::string old_value_;
};

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_SOCKET_PATH_OVERRIDE_H
