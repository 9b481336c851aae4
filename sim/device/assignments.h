// The "what=value" settings shared by the program's model options and the service's own
// commands, so that both accept exactly the same texts.
#ifndef VQTCLI_SIM_ASSIGNMENTS_H
#define VQTCLI_SIM_ASSIGNMENTS_H

#include <optional>
#include <string>
#include <utility>

namespace vqtsim {

// Decimal digits with an optional leading "-"; leading zeros allowed; nullopt on anything
// else or on overflow.
std::optional<int> ParseInt(const std::string& text);
// "SLOT.INPUT", both decimal.
std::optional<std::pair<int, int>> ParseInputName(const std::string& text);
// Splits "key=value" at the first "="; nullopt without one.
std::optional<std::pair<std::string, std::string>> SplitAssignment(const std::string& text);

bool IsInputLevel(const std::string& level);   // "high" or "low"
bool IsOutputState(const std::string& state);  // "open" or "close"

}  // namespace vqtsim

#endif  // VQTCLI_SIM_ASSIGNMENTS_H
