// The tool's commands, in the order vqtcli --help lists them; each is made by a file of its
// own (input_command.cc, ...).
#ifndef VQTCLI_TOOLS_COMMAND_TABLE_H
#define VQTCLI_TOOLS_COMMAND_TABLE_H

#include <memory>
#include <vector>

#include "command.h"

namespace vqttool {

std::vector<std::unique_ptr<Command>> CommandTable();

std::unique_ptr<Command> MakeInputCommand();
std::unique_ptr<Command> MakeOutputCommand();
std::unique_ptr<Command> MakeBoardCommand();
std::unique_ptr<Command> MakeEmailCommand();
std::unique_ptr<Command> MakeSmsCommand();
std::unique_ptr<Command> MakeQueryCommand();
std::unique_ptr<Command> MakeSendCommand();
std::unique_ptr<Command> MakeRebootCommand();
std::unique_ptr<Command> MakeWatchCommand();

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_COMMAND_TABLE_H
