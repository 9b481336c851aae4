/*
 * Classifies a caught exception by rethrowing it and letting the catch clauses pick its type; a
 * null pointer gives kOther or an empty text.
 */
#include <vqtcli/cli_failure.h>

#include <string>

#include <vqtcli/exceptions.h>

#include "cli/library_failure.h"

namespace {

using Kind = CliFailure::Kind;
using vqtcli::LibraryFailure;

}  // namespace

CliFailure::Kind CliFailure::kindOf(const std::exception_ptr& failure) noexcept {
  if (!failure) return Kind::kOther;
  // The function can be noexcept because the closing catch (...) takes whatever the rethrow
  // raises.
  try {
    std::rethrow_exception(failure);
  } catch (const LibraryFailure& e) {
    return e.kind;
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
    // A CommandFailureException that the library did not throw (a host's own, or a copy) too.
    return Kind::kOther;
  }
}

std::string CliFailure::replyOf(const std::exception_ptr& failure) {
  if (!failure) return "";
  try {
    std::rethrow_exception(failure);
  } catch (const InvalidInputStateException& e) {
    // This type keeps the input's unexpected reply in message, not in answer.
    return e.message;
  } catch (const LibraryFailure& e) {
    // Other kinds, such as kBroken, fall out of the try to the empty text below.
    if (e.kind == Kind::kRefused) return e.answer;
  } catch (...) {
  }
  return "";
}

std::string CliFailure::boardTypeOf(const std::exception_ptr& failure) {
  if (!failure) return "";
  try {
    std::rethrow_exception(failure);
  } catch (const LibraryFailure& e) {
    // Only under kUnknownCard is answer taken as a board type; under kRefused replyOf returns the
    // same field.
    if (e.kind == Kind::kUnknownCard) return e.answer;
  } catch (...) {
  }
  return "";
}
