// Reading what the tool takes from standard input (a message body, an input name).
#ifndef VQTCLI_TOOLS_STANDARD_INPUT_H
#define VQTCLI_TOOLS_STANDARD_INPUT_H

#include <cstddef>
#include <string>

namespace vqttool {

// Standard input until its end or until `most` bytes are in, whichever comes first; nothing
// beyond `most` is read. Throws ToolError (status 1) when it cannot be read, with `what` (for
// example "the body") naming the text in the sentence.
std::string ReadStandardInput(std::size_t most, const std::string& what);

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_STANDARD_INPUT_H
