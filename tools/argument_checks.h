// Every argument is judged before the tool connects, so that a bad one gets the same sentence
// and exit status whether or not a CLI service is there. Where the library has a rule, the
// library's own function judges (isValidInputName, isValidOutputName, splitRecipients,
// isOneLineText; none needs a connection); the tool adds only rules of its own (positive slot
// numbers, no empty recipient, one-line raw lines).
#ifndef VQTCLI_TOOLS_ARGUMENT_CHECKS_H
#define VQTCLI_TOOLS_ARGUMENT_CHECKS_H

#include <string>

namespace vqttool {

// Each check throws ToolError with its sentence (tools/failure_sentences.h) and status.

// SLOT.INPUT as the input reader accepts it; returns the slot number. Status 5.
int CheckInputName(const std::string& name);
// An output name as the output setter accepts it: one line, not empty. Status 5.
void CheckOutputName(const std::string& name);
// "open", "close" or "toggle". Status 5.
void CheckStateWord(const std::string& word);
// The NAME and STATE of output, each as above; a state word given as the name, before a word
// that would do as a name, is told as the two swapped. Status 5.
void CheckOutputWords(const std::string& name, const std::string& word);
// A raw CLI line for query or send: no CR, LF or NUL, which would end the line early and run
// the rest as further commands. Status 5.
void CheckRawLine(const std::string& line);
// The recipients of an e-mail or SMS (`kind` names it in the sentence): at least one, none
// empty after the split at ";", each one line. Status 6.
void CheckRecipients(const std::string& to, const std::string& kind);
// A one-line field of a message (`field` is "subject" or "modem"). Status 5.
void CheckMessageField(const std::string& value, const std::string& field, const std::string& kind);

// The value of board's SLOT: a whole number from 1 up that fits an int. Status 2.
int ParseSlotNumber(const std::string& text);
// The value of reboot's --wait: a decimal number of seconds above 0, at most kMaxWaitSeconds.
// Status 2.
constexpr int kMaxWaitSeconds = 3600;
double ParseWaitSeconds(const std::string& text);
// The value of watch's --interval, by the same rule. Status 2.
double ParseIntervalSeconds(const std::string& text);
// The value of watch's --count: a whole number from 1 up that fits an int. Status 2.
int ParseChangeCount(const std::string& text);

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_ARGUMENT_CHECKS_H
