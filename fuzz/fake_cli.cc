// A socket client without a socket, for the host-side fuzz target: it records the bytes each
// command would put on the socket (the command up to its NUL, then a line feed) and answers at
// once: "K7SER" to a board type query, "high" to an input status, nothing to anything else.
//
// It stays a fake of its own instead of the simulator's service, which every test uses: a
// fuzzer runs thousands of inputs a second, each of which must run the same way every time. A
// socket and a service would bring scheduling into the results, and the two quiet periods that
// every device object waits out when it connects would cost each input 200 ms. What the device
// objects write over a real socket to the real service is checked by
// tests/faults/injection_test.cc, with the same checks (fuzz/host_lines.h).
#include "fuzz/fake_cli.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/exchange.h"
#include "cli/k7_cli_handle.h"

namespace vqtfuzz {

std::string& SocketStream() {
  static std::string stream;
  return stream;
}

}  // namespace vqtfuzz

namespace {

const char* Answer(const char* command) {
  const std::string line = command;
  if (line.rfind("status.device_info.slot[", 0) == 0) return "K7SER";
  if (line.rfind("status.", 0) == 0) return "high";
  return "";
}

}  // namespace

extern "C" {

k7_cli_handle* k7_cli_initialise(const char* path, int timeout_ms) {
  if (path == nullptr || timeout_ms == 0) {
    errno = EINVAL;
    return nullptr;
  }
  auto* handle = static_cast<k7_cli_handle*>(std::calloc(1, sizeof(k7_cli_handle)));
  if (handle != nullptr) handle->fd = -1;
  return handle;
}

int k7_cli_command(k7_cli_handle*, const char* command, char** reply, int) {
  vqtfuzz::SocketStream() += command;
  vqtfuzz::SocketStream() += '\n';
  if (reply != nullptr) *reply = strdup(Answer(command));
  return 1;
}

int k7_cli_query(k7_cli_handle* handle, const char* command, char** reply, int timeout_ms) {
  if (handle == nullptr || command == nullptr || reply == nullptr) {
    errno = EINVAL;
    return 0;
  }
  return k7_cli_command(handle, command, reply, timeout_ms);
}

int k7_cli_send(k7_cli_handle* handle, const char* command) {
  if (handle == nullptr || command == nullptr) {
    errno = EINVAL;
    return 0;
  }
  return k7_cli_command(handle, command, nullptr, 0);
}

int k7_cli_close(k7_cli_handle*) { return -1; }

void k7_cli_shutdown(k7_cli_handle** handle) {
  if (handle == nullptr || *handle == nullptr) return;
  std::free(*handle);
  *handle = nullptr;
}

void safefree(void** pointer) {
  if (pointer == nullptr) return;
  std::free(*pointer);
  *pointer = nullptr;
}

}  // extern "C"

vqtcli::Outcome vqtcli::Exchange(k7_cli_handle* handle, const char* command, ReplySink* reply,
                                 int timeout_ms) {
  char* text = nullptr;
  if (!k7_cli_command(handle, command, reply != nullptr ? &text : nullptr, timeout_ms)) {
    return Outcome::kFailed;
  }
  if (reply == nullptr) return Outcome::kTerminator;
  // The reply goes into the caller's sink as a read would put it there.
  const std::size_t length = std::strlen(text);
  const bool kept = reply->ReserveBlock(length);
  if (kept) {
    std::memcpy(reply->end(), text, length);
    reply->Commit(reply->size() + length);
  }
  std::free(text);
  if (!kept || !reply->Finish()) {
    errno = ENOMEM;
    return Outcome::kFailed;
  }
  return Outcome::kTerminator;
}
