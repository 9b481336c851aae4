// The failure of a read whose slot holds a card of a type the library does not know.
#ifndef VQTCLI_INPUTS_UNKNOWN_CARD_H
#define VQTCLI_INPUTS_UNKNOWN_CARD_H

#include <string>

namespace vqtcli {

// Throws the input reader's CommandFailureException("Could not read board name from CLI", "")
// for a slot whose board type reply was `type`, which it carries with its kind (kUnknownCard,
// CliFailure::boardTypeOf). Out of line: the failure is rare, and its two texts are built
// once, not at each place that may raise it.
[[noreturn]] void ThrowUnknownCard(const std::string& type);

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_UNKNOWN_CARD_H
