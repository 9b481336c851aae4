/*
 * Builds the line by testing the state word; one that passes no test falls through to the
 * exception, so a bare prefix is not returned.
 */
#include "outputs/change_line.h"

#include <vqtcli/exceptions.h>

namespace vqtcli {

std::string OutputChangeLine(OutputState state) {
  std::string line = "help.debug.output.change=";
  if (state.isOpen()) {
    return line + "open";
  }
  if (state.isClose()) {
    return line + "close";
  }
  if (state.isToggle()) {
    return line + "toggle";
  }
  throw InvalidOutputStateException();
}

}  // namespace vqtcli
