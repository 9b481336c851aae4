// vqtcli reboot: the reset line, and with --wait the wait for the service to come back.
#ifndef VQTCLI_TOOLS_REBOOT_H
#define VQTCLI_TOOLS_REBOOT_H

namespace vqttool {

// Sends the reset line. Throws ToolError.
void Reboot();

// Reboots, then waits for the service to go away and answer again. Every exchange runs under
// one deadline, so the tool returns within `wait_seconds` and one quiet period whatever the
// service does: probes start until `wait_seconds` have passed and none outlives the quiet
// period after that. Throws ToolError.
void RebootAndWait(double wait_seconds);

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_REBOOT_H
