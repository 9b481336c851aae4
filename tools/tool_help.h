// What vqtcli --help and each command's --help say beyond the options: the exit statuses, the
// sentences, the environment, the tool's own options.
#ifndef VQTCLI_TOOLS_TOOL_HELP_H
#define VQTCLI_TOOLS_TOOL_HELP_H

#include <string>

namespace vqttool {

// The end of vqtcli --help.
std::string ToolFooter();
// The end of each command's --help.
extern const char kCommandFooter[];

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_TOOL_HELP_H
