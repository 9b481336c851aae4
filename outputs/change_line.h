// The change line of an output switch, built from a state word alone.
#ifndef VQTCLI_OUTPUTS_CHANGE_LINE_H
#define VQTCLI_OUTPUTS_CHANGE_LINE_H

#include <string>

#include <vqtcli/outputs.h>

namespace vqtcli {

// Returns "help.debug.output.change=" + "open", "close" or "toggle", testing the words in that
// order. Throws InvalidOutputStateException for any other word.
std::string OutputChangeLine(OutputState state);

}  // namespace vqtcli

#endif  // VQTCLI_OUTPUTS_CHANGE_LINE_H
