// The command line as the parser (CLI11) takes it, and one sentence for what is wrong with it.
// The sentences rest on what the parser's interface tells: which kind of error it threw, each
// option's count and values, the command chosen and what is left over; never on the wording
// of its messages.
#ifndef VQTCLI_TOOLS_USAGE_H
#define VQTCLI_TOOLS_USAGE_H

#include <string>

#include <CLI/CLI.hpp>

namespace vqttool {

// Parses the arguments into `app`, whose options and commands are all defined. Returns "" when
// they are understood, else the sentence for standard error: what is wrong, then where help
// is, as in "--to needs a value (see vqtcli --help)". Lets CLI::Success (--help, --version)
// through, for app.exit. An option given more than once keeps its last value, and is refused
// here by a sentence of its own. Hurried mistakes get sentences that name them: a word before
// the command ("vqtcli relay1 output open"), and an option of the tool that took a command's
// name as its value and left no command ("vqtcli --socket input 1.2").
std::string ParseCommandLine(CLI::App& app, int argc, char** argv);

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_USAGE_H
