/*
 * Passes each command to the sender member, moving the string instead of copying it; replies and
 * exceptions come back to the caller unchanged.
 */
#include <vqtcli/cli_commander.h>

#include <utility>

CliCommander::~CliCommander() = default;

VQTCliCommander::~VQTCliCommander() = default;

VQTCliCliCommander::VQTCliCliCommander() = default;

void VQTCliCliCommander::tryToSendCliCommand(std::string command) {
  sender.tryToSendCliCommand(std::move(command));
}

std::string VQTCliCliCommander::tryToQueryCliCommand(std::string command) {
  return sender.tryToQueryCliCommand(std::move(command));
}

VQTCliCliCommander::~VQTCliCliCommander() = default;
