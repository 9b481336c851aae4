#include <string>

#include <vqtcli/outputs.h>

#include "util/one_line_field.h"

bool isValidOutputName(const std::string& name) {
  // A line break in the name would run the rest of it as further CLI commands.
  return !name.empty() && vqtcli::IsOneLineField(name);
}
