// The simulator's own command lines, for changing the device while it runs, for looking into
// it, and for answers shaped as a host may meet them: "sim.card 3=K7ETH", "sim.input 1.2=low",
// "sim.output relay1", "sim.outbox", "sim.flood 40000000", "sim.drip 90 slow", ...
#ifndef VQTCLI_SIM_CONTROL_COMMANDS_H
#define VQTCLI_SIM_CONTROL_COMMANDS_H

#include <optional>
#include <string>

#include "sim/device/device_model.h"

namespace vqtsim {

// The text that lists the commands, for the program's help and for "sim.help".
extern const char kControlCommandsHelp[];

// The answer to one of the simulator's own lines; nullopt when the line is not one of them.
std::optional<DeviceAnswer> HandleControlCommand(DeviceModel& device, const std::string& line);

}  // namespace vqtsim

#endif  // VQTCLI_SIM_CONTROL_COMMANDS_H
