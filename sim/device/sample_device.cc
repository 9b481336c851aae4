/*
 * Builds a fixed device configuration and holds the help text that describes it. The text repeats
 * the configuration's values by hand, so a change to either needs the same change in the other.
 */
#include "sim/device/sample_device.h"

namespace vqtsim {

const char kSampleDeviceHelp[] =
    "Without --card, --input or --output (and without --empty) the device is a sample one:\n"
    "  slot 1 K7SER, slot 2 K7ETH, slot 3 K7LTE; inputs 1.1=high 1.2=high 1.3=low\n"
    "  2.1=high 2.2=low 3.1=low 3.2=high; outputs relay1=open relay2=close; the outbox\n"
    "  (sim.outbox) empty. Any device option starts from an empty device instead; --empty\n"
    "  gives one with no card, input or output at all.\n";

DeviceConfig SampleDevice() {
  DeviceConfig device;
  device.cards = {{1, "K7SER"}, {2, "K7ETH"}, {3, "K7LTE"}};
  // Keys are (slot, input) pairs: {2, 1} is the input the help text writes as 2.1.
  device.inputs = {{{1, 1}, "high"}, {{1, 2}, "high"}, {{1, 3}, "low"}, {{2, 1}, "high"},
                   {{2, 2}, "low"},  {{3, 1}, "low"},  {{3, 2}, "high"}};
  device.outputs = {{"relay1", "open"}, {"relay2", "close"}};
  return device;
}

}  // namespace vqtsim
