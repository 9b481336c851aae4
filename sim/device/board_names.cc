/*
 * Maps known card types to board names by exact, case-sensitive match, else empty.
 */
#include "sim/device/board_names.h"

namespace vqtsim {

std::string BoardNameOf(const std::string& board_type) {
  if (board_type == "K7ETH") return "ethernet";
  if (board_type == "K7LTE") return "lte";
  if (board_type == "K7SER") return "sio";
  return "";
}

}  // namespace vqtsim
