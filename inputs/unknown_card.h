// A slot whose card is of a board type the library does not know: the line the library prints
// about it, and the failure a read raises for it.
#ifndef VQTCLI_INPUTS_UNKNOWN_CARD_H
#define VQTCLI_INPUTS_UNKNOWN_CARD_H

#include <string>

namespace vqtcli {

// Writes "Unknown board type: " + type and an end of line to standard output, and flushes it:
// the library's one diagnostic line, printed where CardInfoProvider::get_board_name and the
// input reader meet an unknown card.
void TellUnknownBoardType(const std::string& type);

// Throws the input reader's CommandFailureException("Could not read board name from CLI", "")
// for a slot whose board type reply was `type`, which it carries with its kind (kUnknownCard,
// CliFailure::boardTypeOf). Out of line: the failure is rare, and its two texts are built
// once, not at each place that may raise it.
[[noreturn]] void ThrowUnknownCard(const std::string& type);

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_UNKNOWN_CARD_H
