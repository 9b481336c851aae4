// A device object of the library, owned by the command that asked the factory for it.
#ifndef VQTCLI_TOOLS_LIBRARY_OBJECT_H
#define VQTCLI_TOOLS_LIBRARY_OBJECT_H

#include <memory>

#include "failure_sentences.h"

namespace vqttool {

// Takes ownership of what the factory returned; null means the service cannot be reached
// (ToolError Unreachable).
template <class T>
std::unique_ptr<T> Obtain(T* object) {
  if (object == nullptr) throw Unreachable();
  return std::unique_ptr<T>(object);
}

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_LIBRARY_OBJECT_H
