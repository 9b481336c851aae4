#include <vqtcli/exceptions.h>
#include <vqtcli/factory.h>

namespace {

// A new T, or null when its connection cannot be opened. Any other exception passes on; the
// new-expression releases the allocation either way.
template <typename T>
T* NewOrNull() {
  try {
    return new T();
  } catch (const InitialisationFailureException&) {
    return nullptr;
  }
}

}  // namespace

Factory::~Factory() = default;

InputReader* VQTCliFactory::getInputControl() { return NewOrNull<VQTCliInputReader>(); }

OutputSetter* VQTCliFactory::getOutputSetter() { return NewOrNull<VQTCliOutputSetter>(); }

SMSMessageSender* VQTCliFactory::getSMSMessageSender() {
  return NewOrNull<VQTCliSMSMessageSender>();
}

EmailMessageSender* VQTCliFactory::getEmailMessageSender() {
  return NewOrNull<VQTCliEmailMessageSender>();
}

CliCommander* VQTCliFactory::getCliCommander() { return NewOrNull<VQTCliCliCommander>(); }

Rebooter* VQTCliFactory::getRebooter() { return NewOrNull<VQTCliRebooter>(); }

VQTCliFactory::~VQTCliFactory() = default;
