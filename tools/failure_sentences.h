// Every sentence with which a command of the tool fails, each written once. The argument
// checks, which judge before the tool connects, and the commands, which turn the library's
// own refusals into the same sentences should it judge differently, both build them here.
// (What is wrong with the command line itself is told by tools/usage.h; a failure of the
// system, such as a pipe that cannot be made, where it happens.)
#ifndef VQTCLI_TOOLS_FAILURE_SENTENCES_H
#define VQTCLI_TOOLS_FAILURE_SENTENCES_H

#include <cstddef>
#include <string>

#include <vqtcli/cli_failure.h>

#include "sentence.h"

namespace vqttool {

// Names, state words and raw lines (status 5).
ToolError NotAnInputName(const std::string& name);
ToolError InputNameTooLong(std::size_t most_bytes);
ToolError NotAnOutputName(const std::string& name);
ToolError NotAStateWord(const std::string& word);
// "output toggle relay1": `name` is a state word, `word` is not.
ToolError StateWordBeforeName(const std::string& name, const std::string& word);
ToolError NotOneCliLine(const std::string& line);

// Numbers (status 2).
ToolError NotASlotNumber(const std::string& text);
// `option` is "--wait" or "--interval".
ToolError NotSeconds(const std::string& option, const std::string& text, int most_seconds);
ToolError NotAChangeCount(const std::string& text);

// An e-mail's or SMS's recipients (status 6) and fields (status 5); `kind` is "e-mail" or
// "SMS". `index` counts from 1.
ToolError NoRecipient(const std::string& kind);
ToolError EmptyRecipient(const std::string& kind, std::size_t index, std::size_t count);
ToolError RecipientNotOneLine(const std::string& kind, std::size_t index, std::size_t count);
ToolError RecipientsRefused(const std::string& kind);
ToolError FieldNotOneLine(const std::string& kind, const std::string& field);
ToolError BodyTooLong(const std::string& kind, std::size_t most_bytes);
ToolError BodyNotSent(const std::string& kind, const std::string& end_marker);

// What the device answered.
ToolError BadInputReply(const std::string& name, const std::string& reply);  // status 7
ToolError UnknownCard(int slot, const std::string& type);                    // status 8
// The device refused the output's name line, or (`at_submit`) its submit line. Status 4.
ToolError OutputRefused(const std::string& name, bool at_submit, const std::string& reply);

// The service (status 3). Unreachable says why nothing answers at the socket, as far as the
// file system tells. Broken tells a broken exchange of the kind the library reports while the
// tool was doing `what`; `longest` is the longest text the tool put into one line (0: none of
// note).
ToolError Unreachable();
ToolError Broken(CliFailure::Kind kind, const std::string& what, std::size_t longest = 0);
ToolError RebootNotTaken(double wait_seconds);
ToolError RebootDropped();
ToolError NotBackAfterReboot(double wait_seconds);

// What watch tells on standard error and goes on: the service went away (a broken exchange of
// `kind`, or none to be made), and it answers again.
std::string ServiceWentAway(CliFailure::Kind kind);
std::string ServiceAnswersAgain();

// Status 1.
ToolError Unexpected(const std::string& what);
ToolError CannotWriteOutput();

// The failure being handled, which a command did not tell itself: a ToolError as it is, the
// library's exceptions as the service unreachable or broken (status 3), any other
// std::exception as Unexpected. Rethrows what is none of these.
ToolError HandledFailure();

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_FAILURE_SENTENCES_H
