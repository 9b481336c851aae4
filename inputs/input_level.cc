/*
 * Takes a reply as a level by exact comparison: "High" fails.
 */
#include "inputs/input_level.h"

namespace vqtcli {

bool IsInputLevel(const std::string& reply) { return reply == "high" || reply == "low"; }

}  // namespace vqtcli
