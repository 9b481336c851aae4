// One client connection of the service: its socket, the bytes read but not yet a whole line,
// and what it still has to be written.
#ifndef VQTCLI_SIM_CONNECTION_H
#define VQTCLI_SIM_CONNECTION_H

#include <optional>
#include <string>

#include "sim/output_queue.h"

namespace vqtsim {

struct Connection {
  int fd = -1;  // -1 once closed
  int number = 0;
  int lines_received = 0;
  std::string input;
  std::size_t scanned = 0;  // bytes of `input` known to hold no line feed
  OutputQueue output;

  // Takes the next whole line (without its line feed) out of `input`. Every other byte,
  // NUL and CR included, belongs to the line. Each byte is searched once, however many reads
  // a long line arrives in.
  std::optional<std::string> NextLine() {
    auto end = input.find('\n', scanned);
    if (end == std::string::npos) {
      scanned = input.size();
      return std::nullopt;
    }
    std::string line = input.substr(0, end);
    input.erase(0, end + 1);
    scanned = 0;
    return line;
  }
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_CONNECTION_H
