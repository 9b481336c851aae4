#include "util/one_line_field.h"

namespace vqtcli {

bool IsOneLineField(const std::string& value) {
  // The explicit length keeps the NUL inside the set of bytes searched for.
  static const std::string kLineBreakers("\r\n\0", 3);
  return value.find_first_of(kLineBreakers) == std::string::npos;
}

}  // namespace vqtcli
