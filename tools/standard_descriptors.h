// Standard input, output and error made sure to exist before the tool opens anything.
//
// Why: a program started with one of descriptors 0, 1 or 2 closed (some service managers and
// daemons start programs so) hands that number to the next descriptor it opens, such as a
// connection to the CLI service; what the tool then prints as a level or a sentence, and what
// the library prints about an unknown card, would go to the service as command lines. The
// usual remedy of daemons and shells is what the tool does: /dev/null in each gap, first thing
// in main(), before anything else can open a descriptor.
#ifndef VQTCLI_TOOLS_STANDARD_DESCRIPTORS_H
#define VQTCLI_TOOLS_STANDARD_DESCRIPTORS_H

namespace vqttool {

// Opens /dev/null as each of descriptors 0, 1 and 2 that is closed. When /dev/null cannot be
// opened (no /dev in a chroot), the gap stays; nothing else is done about it.
void FillClosedStandardDescriptors();

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_STANDARD_DESCRIPTORS_H
