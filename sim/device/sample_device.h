// The device vqt-cli-sim serves when it is given no device option: a card of each board type
// the library knows, inputs at both levels, two outputs, so that a first try answers at once.
#ifndef VQTCLI_SIM_SAMPLE_DEVICE_H
#define VQTCLI_SIM_SAMPLE_DEVICE_H

#include "sim/device/device_model.h"

namespace vqtsim {

// Slot 1 K7SER (sio), slot 2 K7ETH (ethernet), slot 3 K7LTE (lte); inputs 1.1 high, 1.2 high,
// 1.3 low, 2.1 high, 2.2 low, 3.1 low, 3.2 high; outputs relay1 open and relay2 close.
DeviceConfig SampleDevice();

// The help text's description of the sample device, as SampleDevice() makes it.
extern const char kSampleDeviceHelp[];

}  // namespace vqtsim

#endif  // VQTCLI_SIM_SAMPLE_DEVICE_H
