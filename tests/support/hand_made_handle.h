// A handle built by hand, as the library builds one, for the tests that drive the building-block
// functions, or a socket pair of their own, instead of connecting to a service.
#ifndef VQTCLI_TESTS_SUPPORT_HAND_MADE_HANDLE_H
#define VQTCLI_TESTS_SUPPORT_HAND_MADE_HANDLE_H

#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/k7_cli_handle.h"

namespace vqttest {

// On `fd` (-1: closed) with `prompt` learnt (null: none yet). Released with k7_cli_shutdown().
inline k7_cli_handle* HandMadeHandle(int fd, const char* prompt, int timeout_ms = 100,
                                     const std::string& path = "/nonexistent") {
  auto* handle = static_cast<k7_cli_handle*>(std::calloc(1, sizeof(k7_cli_handle)));
  handle->path = strdup(path.c_str());
  handle->fd = fd;
  handle->prompt = prompt != nullptr ? strdup(prompt) : nullptr;
  handle->timeout_ms = timeout_ms;
  return handle;
}

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_HAND_MADE_HANDLE_H
