// A text file read line by line within stated bounds, for the files the simulator loads
// whole. std::ifstream does not serve: it opens a FIFO blocking, takes a directory as an empty
// file, and ends a read that runs out of memory as if at the end of the file.
#ifndef VQTCLI_SIM_TEXT_FILE_LINES_H
#define VQTCLI_SIM_TEXT_FILE_LINES_H

#include <cstddef>
#include <functional>
#include <string>

namespace vqtsim {

struct TextFileBounds {
  std::size_t line_bytes;  // one line, without its line feed
  std::size_t file_bytes;  // the whole file
};

// Calls `take` with each line of the regular file at `path`, without its line feed (a last
// line without one too), and its number from 1. Only a regular file is read: a FIFO, a device
// or a directory is refused without waiting on it. Throws std::runtime_error, with one
// sentence that names the file (as `what`, "the recording file") and, past its opening, the
// line: when the file cannot be opened or read, when a line or the file goes beyond `bounds`,
// when memory runs out, and when `take` throws std::runtime_error (its sentence behind the
// place) or std::bad_alloc.
void ReadTextLines(const std::string& path, const std::string& what, TextFileBounds bounds,
                   const std::function<void(const std::string& line, int number)>& take);

}  // namespace vqtsim

#endif  // VQTCLI_SIM_TEXT_FILE_LINES_H
