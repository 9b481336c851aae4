/*
 * Calls each listed factory once, in order, so that every call hands its caller a fresh set of
 * commands to own.
 */
#include "command_table.h"

namespace vqttool {

std::vector<std::unique_ptr<Command>> CommandTable() {
  std::vector<std::unique_ptr<Command>> table;
  for (auto make :
       {MakeInputCommand, MakeOutputCommand, MakeBoardCommand, MakeEmailCommand, MakeSmsCommand,
        MakeQueryCommand, MakeSendCommand, MakeRebootCommand, MakeWatchCommand}) {
    table.push_back(make());
  }
  return table;
}

}  // namespace vqttool
