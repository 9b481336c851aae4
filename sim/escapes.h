// Backslash escapes in texts given on the command line, so that a greeting or prompt can
// hold line breaks: \n, \r, \t, \\, \0 and \xHH. Any other backslash stays as it is.
#ifndef VQTCLI_SIM_ESCAPES_H
#define VQTCLI_SIM_ESCAPES_H

#include <string>

namespace vqtsim {

std::string Unescape(const std::string& text);
// `text` as it would be written for Unescape: line feed, carriage return, tab, backslash and
// NUL by their names, every other control byte as \xHH, the rest as it is. For showing a
// default text in the help as it is given on the command line.
std::string Escape(const std::string& text);

}  // namespace vqtsim

#endif  // VQTCLI_SIM_ESCAPES_H
