// Backslash escapes in texts given on the command line, so that a greeting or prompt can
// hold line breaks: \n, \r, \t, \\, \0 and \xHH. Any other backslash stays as it is.
#ifndef VQTCLI_SIM_ESCAPES_H
#define VQTCLI_SIM_ESCAPES_H

#include <string>

namespace vqtsim {

std::string Unescape(const std::string& text);

}  // namespace vqtsim

#endif  // VQTCLI_SIM_ESCAPES_H
