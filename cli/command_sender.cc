#include <cstdlib>
#include <memory>
#include <utility>

#include <vqtcli/transport.h>

#include "cli/k7_cli_query.h"
#include "cli/reply_copy.h"
#include "cli/socket_path.h"

namespace {

// Every exchange of a sender waits at most this long for the service to speak.
constexpr int kTimeoutMs = 100;

struct FreeDeleter {
  void operator()(char* text) const { std::free(text); }
};

}  // namespace

CommandSender::CommandSender() : connectedSuccessfully(false) {}
void CommandSender::setConnectionSuccessfull() { connectedSuccessfully = true; }
void CommandSender::setConnectionError() { connectedSuccessfully = false; }
bool CommandSender::isConnectedSuccessfully() const { return connectedSuccessfully; }

CliCommandSender::~CliCommandSender() = default;

VQTCliCommandSender::VQTCliCommandSender() : cliHandle(nullptr) {
  try {
    tryToInitialiseCliConnection();
  } catch (const InitialisationFailureException&) {
    setConnectionError();
    throw;
  }
  setConnectionSuccessfull();
}

void VQTCliCommandSender::tryToInitialiseCliConnection() {
  // A second call must not leak the connection the sender already owns.
  k7_cli_shutdown(&cliHandle);
  cliHandle = k7_cli_initialise(vqtcli::CliSocketPath().c_str(), kTimeoutMs);
  if (cliHandle == nullptr) throw InitialisationFailureException();
}

void VQTCliCommandSender::tryToSendCliCommand(std::string command) {
  if (!isConnectedSuccessfully()) throw NotInitialisedExcpetion();
  if (!k7_cli_send(cliHandle, command.c_str())) {
    throw CommandFailureException("Sending command [" + command + "] to CLI failed", "");
  }
}

std::string VQTCliCommandSender::tryToQueryCliCommand(std::string command) {
  if (!isConnectedSuccessfully()) throw NotInitialisedExcpetion();
  char* reply = nullptr;
  std::size_t length = 0;
  if (!vqtcli::QueryWithLength(cliHandle, command.c_str(), &reply, &length, kTimeoutMs)) {
    throw CommandFailureException("Error queriing command [" + command + "]", "");
  }
  std::unique_ptr<char, FreeDeleter> owned(reply);
  return vqtcli::CopyReply(owned.get(), length);
}

VQTCliCommandSender::~VQTCliCommandSender() { k7_cli_shutdown(&cliHandle); }
