// The replies file: fixed answers to exact command lines, so that what a real device answered
// can be replayed. JSON Lines, one object per line: {"line": "status.sio1.input_2",
// "reply": "high"}. Both are JSON strings ("\u0000" for a NUL); blank lines are skipped.
#ifndef VQTCLI_SIM_REPLIES_FILE_H
#define VQTCLI_SIM_REPLIES_FILE_H

#include <map>
#include <string>

namespace vqtsim {

// Throws std::runtime_error naming the file and line when it cannot be read or is malformed.
// A later entry for the same line wins.
std::map<std::string, std::string> LoadReplies(const std::string& path);

}  // namespace vqtsim

#endif  // VQTCLI_SIM_REPLIES_FILE_H
