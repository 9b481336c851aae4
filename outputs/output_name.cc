// The output name rule as hosts ask it. VQTOutputSetter::checkOutputName applies the same rule
// (the test of both holds them together) without calling this exported function, which a host
// of its own could otherwise replace for the library too.
#include <string>

#include <vqtcli/outputs.h>

#include "util/one_line_field.h"

bool isValidOutputName(const std::string& name) {
  // A line break in the name would run the rest of it as further CLI commands.
  return !name.empty() && vqtcli::IsOneLineField(name);
}
