// The file a recording is written to. A recording holds every command and message of a
// device, and it is often made in a shared folder (/tmp on the device): so it is never written
// through a symbolic link, never into something that is not a regular file (a FIFO, a device,
// a folder), never over an existing file unless the user asks for that, and it is readable by
// its owner only, whatever the umask.
#ifndef VQTCLI_SIM_RECORDING_FILE_H
#define VQTCLI_SIM_RECORDING_FILE_H

#include <string>

namespace vqtsim {

// A new regular file at `path`, open for writing, mode 0600, close-on-exec: its descriptor.
// Without `replace`, nothing may be at `path` yet (not even a dangling symbolic link). With
// it, a regular file there is replaced whole: the new file is made beside it and renamed over
// it, so that the old file's contents, mode and other names (hard links) stay untouched and a
// reader sees either file, never a mix. Opening never waits (a FIFO is refused at once).
// Throws std::runtime_error, with one sentence naming the file, when it cannot.
int CreateRecordingFile(const std::string& path, bool replace);

}  // namespace vqtsim

#endif  // VQTCLI_SIM_RECORDING_FILE_H
