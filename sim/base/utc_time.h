// The time of a record in the simulator's files (transcripts, recordings): UTC, to the
// millisecond, as "2026-01-02T03:04:05.678Z".
#ifndef VQTCLI_SIM_UTC_TIME_H
#define VQTCLI_SIM_UTC_TIME_H

#include <string>

namespace vqtsim {

std::string UtcNow();

}  // namespace vqtsim

#endif  // VQTCLI_SIM_UTC_TIME_H
