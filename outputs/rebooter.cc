/*
 * Reboots the device with one command line; everything else here is defaulted.
 */
#include <vqtcli/outputs.h>

Rebooter::~Rebooter() = default;

VQTRebooter::~VQTRebooter() = default;

VQTCliRebooter::VQTCliRebooter() = default;

void VQTCliRebooter::tryToReboot() { sender.tryToSendCliCommand("administration.reset.reset"); }

VQTCliRebooter::~VQTCliRebooter() = default;
