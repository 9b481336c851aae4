#include <vqtcli/cli_failure.h>

#include <string>

#include <vqtcli/exceptions.h>

#include "cli/broken_exchange.h"
#include "cli/line_exchange.h"

namespace {

using Kind = CliFailure::Kind;

// The texts that the library's throw sites give the CommandFailureExceptions whose type does
// not tell their kind (the output setter's refusals, the message senders' field checks, the
// input reader's card lookup). The kind test raises each of them for real, so a text changed at
// its throw site fails it.
const std::string kNameRefused = "Sending Outputname returned error(";
const std::string kSubmitRefused = "Sending Submit returned error(";
const char kRefusalEnd = ')';
const char kFieldNotSent[] = "Field holds a line break or NUL; nothing was sent";
const char kBodyNotSent[] = "Body holds a NUL or a line equal to the end marker; nothing was sent";
const char kUnknownCard[] = "Could not read board name from CLI";

// The length of the refusal text that `message` opens with, or 0 when it opens with none.
std::size_t RefusalOpening(const std::string& message) {
  for (const std::string* opening : {&kNameRefused, &kSubmitRefused}) {
    if (message.size() > opening->size() && message.back() == kRefusalEnd &&
        message.compare(0, opening->size(), *opening) == 0) {
      return opening->size();
    }
  }
  return 0;
}

Kind KindOfCommandFailure(const CommandFailureException& e) {
  if (e.command.empty()) return e.message == kUnknownCard ? Kind::kUnknownCard : Kind::kOther;
  if (e.message == vqtcli::NoAnswerMessage(e.command)) return Kind::kUnanswered;
  if (e.message == kFieldNotSent || e.message == kBodyNotSent) return Kind::kNotSent;
  if (RefusalOpening(e.message) > 0) return Kind::kRefused;
  return Kind::kOther;
}

}  // namespace

CliFailure::Kind CliFailure::kindOf(const std::exception_ptr& failure) noexcept {
  if (!failure) return Kind::kOther;
  try {
    std::rethrow_exception(failure);
  } catch (const vqtcli::BrokenExchange& e) {
    return e.reply_too_long ? Kind::kReplyTooLong : Kind::kBroken;
  } catch (const CommandFailureException& e) {
    return KindOfCommandFailure(e);
  } catch (const InitialisationFailureException&) {
    return Kind::kUnreachable;
  } catch (const NotInitialisedExcpetion&) {
    return Kind::kNotConnected;
  } catch (const InvalidNameException&) {
    return Kind::kBadName;
  } catch (const InvalidInputStateException&) {
    return Kind::kBadInputState;
  } catch (const InvalidOutputStateException&) {
    return Kind::kBadStateWord;
  } catch (const InvalidRecipientException&) {
    return Kind::kBadRecipient;
  } catch (...) {
    return Kind::kOther;
  }
}

std::string CliFailure::replyOf(const std::exception_ptr& failure) {
  if (!failure) return "";
  try {
    std::rethrow_exception(failure);
  } catch (const InvalidInputStateException& e) {
    return e.message;
  } catch (const CommandFailureException& e) {
    if (KindOfCommandFailure(e) != Kind::kRefused) return "";
    const std::size_t opening = RefusalOpening(e.message);
    return e.message.substr(opening, e.message.size() - opening - 1);
  } catch (...) {
  }
  return "";
}
