#include <cerrno>
#include <utility>

#include <vqtcli/transport.h>

#include "cli/exchange.h"
#include "cli/k7_cli_handle.h"
#include "cli/library_failure.h"
#include "cli/line_exchange.h"
#include "cli/socket_path.h"
#include "cli/string_reply.h"

namespace {

using vqtcli::LibraryFailure;
using vqtcli::Outcome;
using Kind = CliFailure::Kind;

// Every exchange of a sender waits at most this long for the service to speak.
constexpr int kTimeoutMs = 100;

// A broken exchange. The exception keeps how it broke, for CliFailure::kindOf; errno tells the
// same, as documented for hosts that read it after the catch, though only the exception is
// sure to keep it (whatever runs before the host looks at errno may change it).
[[noreturn]] void ThrowBroken(std::string message, Outcome end) {
  const bool too_long = end == Outcome::kTooLong;
  LibraryFailure failure(too_long ? Kind::kReplyTooLong : Kind::kBroken, std::move(message), "");
  errno = too_long ? EMSGSIZE : EIO;
  throw failure;
}

}  // namespace

namespace vqtcli {

std::string NoAnswerMessage(const std::string& line) {
  return "No answer came from the CLI to [" + line + "]; nothing more was sent";
}

std::string LineExchange::Query(VQTCliCommandSender& sender, const std::string& line,
                                Outcome* end) {
  if (!sender.isConnectedSuccessfully()) throw NotInitialisedExcpetion();
  std::string reply;
  StringReply text(reply);
  k7_cli_handle* handle = sender.cliHandle;
  *end = handle == nullptr ? Outcome::kFailed : Exchange(handle, line.c_str(), &text, kTimeoutMs);
  if (Failed(*end)) ThrowBroken("Error queriing command [" + line + "]", *end);
  return reply;
}

void LineExchange::Send(VQTCliCommandSender& sender, const std::string& line, Outcome* end) {
  if (!sender.isConnectedSuccessfully()) throw NotInitialisedExcpetion();
  k7_cli_handle* handle = sender.cliHandle;
  *end = handle == nullptr ? Outcome::kFailed
                           : Exchange(handle, line.c_str(), nullptr, handle->timeout_ms);
  if (Failed(*end)) ThrowBroken("Sending command [" + line + "] to CLI failed", *end);
}

std::string LineExchange::QueryInStep(VQTCliCommandSender& sender, const std::string& line) {
  Outcome end = Outcome::kFailed;
  std::string reply = Query(sender, line, &end);
  // A reply cut at the prompt's text inside it is not the whole answer either.
  if (end != Outcome::kTerminator)
    throw LibraryFailure(Kind::kUnanswered, NoAnswerMessage(line), line);
  return reply;
}

void LineExchange::SendInStep(VQTCliCommandSender& sender, const std::string& line) {
  Outcome end = Outcome::kFailed;
  Send(sender, line, &end);
  // A send drops its reply, whole or cut: what counts is that the connection is in step.
  if (end != Outcome::kTerminator && end != Outcome::kPromptInside)
    throw LibraryFailure(Kind::kUnanswered, NoAnswerMessage(line), line);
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
  Outcome end = Outcome::kFailed;
  vqtcli::LineExchange::Send(*this, command, &end);
}

std::string VQTCliCommandSender::tryToQueryCliCommand(std::string command) {
  Outcome end = Outcome::kFailed;
  return vqtcli::LineExchange::Query(*this, command, &end);
}

VQTCliCommandSender::~VQTCliCommandSender() { k7_cli_shutdown(&cliHandle); }
