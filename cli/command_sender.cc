#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

#include <vqtcli/transport.h>

#include "cli/broken_exchange.h"
#include "cli/k7_cli_handle.h"
#include "cli/k7_cli_query.h"
#include "cli/reply_copy.h"
#include "cli/sender_steps.h"
#include "cli/socket_path.h"

namespace {

using vqtcli::ExchangeEnd;

// Every exchange of a sender waits at most this long for the service to speak.
constexpr int kTimeoutMs = 100;

struct FreeDeleter {
  void operator()(char* text) const { std::free(text); }
};

// A broken exchange. The exception keeps how it broke, for CliFailure::kindOf; errno tells the
// same, as documented for hosts that read it after the catch, though only the exception is
// sure to keep it (whatever runs before the host looks at errno may change it).
[[noreturn]] void ThrowBroken(std::string message, ExchangeEnd end) {
  const bool too_long = end == ExchangeEnd::kTooLong;
  vqtcli::BrokenExchange failure(std::move(message), too_long);
  errno = too_long ? EMSGSIZE : EIO;
  throw failure;
}

}  // namespace

namespace vqtcli {

std::string NoAnswerMessage(const std::string& line) {
  return "No answer came from the CLI to [" + line + "]; nothing more was sent";
}

// Both kinds of exchange of a sender, telling how each ended.
struct SenderExchanges {
  static std::string Query(VQTCliCommandSender& sender, const std::string& command,
                           ExchangeEnd* end) {
    if (!sender.isConnectedSuccessfully()) throw NotInitialisedExcpetion();
    char* reply = nullptr;
    std::size_t length = 0;
    k7_cli_handle* handle = sender.cliHandle;
    if (handle == nullptr || !Exchange(handle, command.c_str(), &reply, &length, kTimeoutMs, end)) {
      ThrowBroken("Error queriing command [" + command + "]", *end);
    }
    std::unique_ptr<char, FreeDeleter> owned(reply);
    return CopyReply(owned.get(), length);
  }

  static void Send(VQTCliCommandSender& sender, const std::string& command, ExchangeEnd* end) {
    if (!sender.isConnectedSuccessfully()) throw NotInitialisedExcpetion();
    k7_cli_handle* handle = sender.cliHandle;
    if (handle == nullptr ||
        !Exchange(handle, command.c_str(), nullptr, nullptr, handle->timeout_ms, end)) {
      ThrowBroken("Sending command [" + command + "] to CLI failed", *end);
    }
  }
};

std::string SenderSteps::QueryInStep(VQTCliCommandSender& sender, const std::string& line) {
  ExchangeEnd end = ExchangeEnd::kFailed;
  std::string reply = SenderExchanges::Query(sender, line, &end);
  if (end != ExchangeEnd::kInStep) throw CommandFailureException(NoAnswerMessage(line), line);
  return reply;
}

void SenderSteps::SendInStep(VQTCliCommandSender& sender, const std::string& line) {
  ExchangeEnd end = ExchangeEnd::kFailed;
  SenderExchanges::Send(sender, line, &end);
  if (end != ExchangeEnd::kInStep) throw CommandFailureException(NoAnswerMessage(line), line);
}

}  // namespace vqtcli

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
  ExchangeEnd end = ExchangeEnd::kFailed;
  vqtcli::SenderExchanges::Send(*this, command, &end);
}

std::string VQTCliCommandSender::tryToQueryCliCommand(std::string command) {
  ExchangeEnd end = ExchangeEnd::kFailed;
  return vqtcli::SenderExchanges::Query(*this, command, &end);
}

VQTCliCommandSender::~VQTCliCommandSender() { k7_cli_shutdown(&cliHandle); }
