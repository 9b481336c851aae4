/*
 * Turns each way a command can fail into a ToolError, an exit status paired with one sentence,
 * which is returned for the caller to throw. Names, words and replies from outside enter a
 * sentence through Quote or Shown. Failures of the exchange with the service meet in Broken and
 * Dropped, which choose the wording from the failure's kind and the length of the line sent.
 * HandledFailure works from inside a catch block and maps whatever is in flight to one of these
 * errors. The two notices for watch are plain strings, because they end nothing.
 */
#include "failure_sentences.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include <vqtcli/k7_cli.h>
#include <vqtcli/vqtcli.h>

#include "body_limit.h"
#include "service_path.h"

namespace vqttool {
namespace {

// More than the fixed part of any line the library builds around a field of the tool's.
constexpr std::size_t kLinePrefixAllowance = 64;

// %g drops trailing zeros, so 30.0 reads "30" and 0.5 reads "0.5", where std::to_string would give
// "30.000000".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// The service as sentences name it: by its socket's path, which the user may have given.
std::string ServiceAt() { return "the CLI service at " + Shown(SocketPath()); }

// Position(2, 3) gives "recipient 2 of 3 in --to"; a number also points at an empty recipient,
// which has no text to quote.
std::string Position(std::size_t index, std::size_t count) {
  return "recipient " + std::to_string(index) + " of " + std::to_string(count) + " in --to";
}

// The simulator answers a line over its documented limit (the tool's body limit) with a
// refusal and drops the connection; the library then reports only the drop. So a drop after a
// line over that limit is told as that refusal: the tool's own rule, for the simulator's limit.
ToolError Dropped(const std::string& what, std::size_t longest) {
  std::string sentence = ServiceAt() + " stopped answering while " + what;
  // `longest` counts only the tool's own text, so the allowance stands in for what the library
  // puts around it. A text of exactly kMaxBodyBytes - 64 bytes gets no hint, one byte more does.
  // The same gap is why the sentence says "about".
  if (longest + kLinePrefixAllowance > kMaxBodyBytes) {
    sentence += ": line too long (a line of about " + std::to_string(longest) + " bytes)";
  }
  // The status stays that of a dropped connection even with the hint, since the drop is all that
  // was reported and the length is an inference.
  return {kUnreachable, sentence};
}

}  // namespace

ToolError NotAnInputName(const std::string& name) {
  return {kBadName, Quote(name) + " is not an input name: write it as SLOT.INPUT, for example 1.2"};
}

// Gives the limit only; the name is too large to repeat in a sentence.
ToolError InputNameTooLong(std::size_t most_bytes) {
  return {kBadName, "the input name on standard input is longer than " +
                        std::to_string(most_bytes) + " bytes"};
}

ToolError NotAnOutputName(const std::string& name) {
  return {kBadName, Quote(name) + " is not an output name: it must be one line and not empty"};
}

ToolError NotAStateWord(const std::string& word) {
  return {kBadName, Quote(word) + " is not a state word: use open, close or toggle"};
}

// For name "toggle" and word "relay1" the sentence quotes relay1 first, as the word that failed,
// then toggle as the one in the wrong place.
ToolError StateWordBeforeName(const std::string& name, const std::string& word) {
  return {kBadName, Quote(word) + " is not a state word, but " + Quote(name) +
                        " is: the name comes first, as in vqtcli output NAME STATE"};
}

ToolError NotOneCliLine(const std::string& line) {
  return {kBadName, Quote(line) + " is not one CLI line: it holds a line break or a NUL byte"};
}

// Takes the argument as typed, not a number, so that text that is no number at all can be quoted
// too.
ToolError NotASlotNumber(const std::string& text) {
  return {kUsage,
          Quote(text) + " is not a slot number: write a whole number from 1 up, for example 1"};
}

// The range leaves out 0 and includes `most_seconds`.
ToolError NotSeconds(const std::string& option, const std::string& text, int most_seconds) {
  return {kUsage, option + " takes a number of seconds above 0 and up to " +
                      std::to_string(most_seconds) + ", not " + Quote(text)};
}

ToolError NotAChangeCount(const std::string& text) {
  return {kUsage, "--count takes a whole number of changes from 1 up, not " + Quote(text)};
}

ToolError NoRecipient(const std::string& kind) {
  return {kNoRecipient, "the " + kind + " has no recipient: name them with --to 'a;b'"};
}

ToolError EmptyRecipient(const std::string& kind, std::size_t index, std::size_t count) {
  return {kNoRecipient, "the " + kind + " was not sent: " + Position(index, count) + " is empty"};
}

ToolError RecipientNotOneLine(const std::string& kind, std::size_t index, std::size_t count) {
  return {kNoRecipient, "the " + kind + " was not sent: " + Position(index, count) +
                            " holds a line break or a NUL byte"};
}

// Tells a refusal by the library itself, so unlike the two sentences above it gives no position in
// the list.
ToolError RecipientsRefused(const std::string& kind) {
  return {kNoRecipient, "the " + kind + " was not sent: the library refused its recipients"};
}

ToolError FieldNotOneLine(const std::string& kind, const std::string& field) {
  return {kBadName,
          "the " + kind + " was not sent: its " + field + " holds a line break or a NUL byte"};
}

ToolError BodyTooLong(const std::string& kind, std::size_t most_bytes) {
  return {kBadName, "the " + kind + " was not sent: its body is longer than " +
                        std::to_string(most_bytes) + " bytes"};
}

// Names both causes, because the failure kind it is thrown for (kNotSent) does not tell them
// apart.
ToolError BodyNotSent(const std::string& kind, const std::string& end_marker) {
  return {kBadName, "the " + kind + " was not sent: its body holds a NUL byte or a line reading " +
                        end_marker};
}

ToolError BadInputReply(const std::string& name, const std::string& reply) {
  return {kBadInputReply,
          "input " + Shown(name) + " answered " + Quote(reply) + ", which is neither high nor low"};
}

ToolError UnknownCard(int slot, const std::string& type) {
  return {kUnknownCard, "slot " + std::to_string(slot) +
                            " holds no card of a known board type (the device reports " +
                            Quote(type) + ")"};
}

ToolError OutputRefused(const std::string& name, bool at_submit, const std::string& reply) {
  std::string one_line = reply;
  // A reply of several lines is joined with spaces, "error\nbad" becoming "error bad", to keep the
  // sentence on one line.
  std::replace(one_line.begin(), one_line.end(), '\n', ' ');
  return {kRefused, std::string("the CLI service refused to ") + (at_submit ? "switch" : "select") +
                        " output " + Quote(name) + ": " + Shown(one_line)};
}

ToolError Unreachable() {
  // The path is fetched once, so that the place named and the reason given concern the same
  // socket.
  const std::string path = SocketPath();
  return {kUnreachable,
          "cannot reach the CLI service at " + Shown(path) + ": " + UnreachableReason(path)};
}

// Only an overlong reply has its own wording, and there `longest` plays no part; every other kind
// is told as a drop. A caller must therefore pick out refusals and unknown cards before coming
// here, as they would otherwise read as a lost connection.
ToolError Broken(CliFailure::Kind kind, const std::string& what, std::size_t longest) {
  if (kind == CliFailure::Kind::kReplyTooLong) {
    return {kUnreachable, ServiceAt() + " sent more than " + std::to_string(K7_CLI_MAX_READ_BYTES) +
                              " bytes without ending its reply while " + what};
  }
  return Dropped(what, longest);
}

ToolError RebootNotTaken(double wait_seconds) {
  return {kUnreachable,
          ServiceAt() + " did not take the reboot command within " + Seconds(wait_seconds) + " s"};
}

// Passes 0 because the reboot command carries no text of the user's that could make its line too
// long.
ToolError RebootDropped() { return Dropped("taking the reboot command", 0); }

ToolError NotBackAfterReboot(double wait_seconds) {
  return {kUnreachable, ServiceAt() + " did not answer again within " + Seconds(wait_seconds) +
                            " s of the reboot"};
}

// Follows the same split by kind as Broken, but returns a sentence without a status.
std::string ServiceWentAway(CliFailure::Kind kind) {
  if (kind == CliFailure::Kind::kReplyTooLong) {
    return ServiceAt() + " sent more than " + std::to_string(K7_CLI_MAX_READ_BYTES) +
           " bytes without ending its reply; reconnecting";
  }
  return ServiceAt() + " went away; reconnecting once it answers";
}

std::string ServiceAnswersAgain() { return ServiceAt() + " answers again"; }

ToolError Unexpected(const std::string& what) {
  return {kUnexpected, "the command failed: " + Shown(what)};
}

ToolError CannotWriteOutput() { return {kUnexpected, "cannot write to standard output"}; }

// Call it only while an exception is being handled: the bare throw below ends the program when
// there is none.
ToolError HandledFailure() {
  try {
    throw;
  } catch (const ToolError& e) {
    // First, so that an error already told by a command keeps its own status and sentence.
    return e;
  } catch (const InitialisationFailureException&) {
    return Unreachable();
  } catch (const NotInitialisedExcpetion&) {
    return Unreachable();
  } catch (const CommandFailureException&) {
    // What the command was doing is not known here, hence the general "answering" and no line
    // length.
    return Broken(CliFailure::kindOf(), "answering");
  } catch (const std::exception& e) {
    // Last of the handlers, for the remaining standard exceptions; one not derived from
    // std::exception passes through to the caller.
    return Unexpected(e.what());
  }
}

}  // namespace vqttool
