// The replies file: fixed answers to exact command lines, so that what a real device answered
// can be replayed. JSON Lines, one object per line: {"line": "status.sio1.input_2",
// "reply": "high"}. Both are JSON strings ("\u0000" for a NUL); blank lines are skipped.
#ifndef VQTCLI_SIM_REPLIES_FILE_H
#define VQTCLI_SIM_REPLIES_FILE_H

#include <cstddef>
#include <map>
#include <string>

namespace vqtsim {

// What a replies file may hold: a line, before its line feed, and the whole file. Room for a
// reply of half the largest the library takes in one line, and for two such.
constexpr std::size_t kMaxRepliesLineBytes = std::size_t{16} << 20;
constexpr std::size_t kMaxRepliesFileBytes = std::size_t{32} << 20;

// Only a regular file is read, within the bounds above. Throws std::runtime_error naming the
// file and line when it cannot be read, goes beyond a bound, runs out of memory or is
// malformed. A later entry for the same line wins.
std::map<std::string, std::string> LoadReplies(const std::string& path);

}  // namespace vqtsim

#endif  // VQTCLI_SIM_REPLIES_FILE_H
