#include "sim/recorder/recording_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vqtsim {
namespace {

std::runtime_error CannotWrite(const std::string& path, int error) {
  return std::runtime_error("cannot write the recording file " + path + ": " +
                            std::strerror(error));
}

const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

std::runtime_error NotRegular(const std::string& path, mode_t mode) {
  return std::runtime_error("the recording file " + path + " is " + KindOf(mode) +
                            "; a recording is written to a regular file only");
}

// What is at `path` now, not following a symbolic link; false when nothing is.
bool Existing(const std::string& path, mode_t* mode) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  *mode = info.st_mode;
  return true;
}

// `fd` if it is a regular file, now with mode 0600 (a umask may have taken bits away); closed,
// and the reason thrown, otherwise.
int Checked(int fd, const std::string& path) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    throw CannotWrite(path, error);
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    throw NotRegular(path, info.st_mode);
  }
  if (fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    const int error = errno;
    close(fd);
    throw CannotWrite(path, error);
  }
  return fd;
}

int CreateNew(const std::string& path) {
  // O_EXCL refuses whatever is there, a symbolic link included (O_NOFOLLOW says so twice);
  // O_NONBLOCK keeps open from waiting, whatever it met.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK |
                                        O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) return Checked(fd, path);
  const int error = errno;
  mode_t mode = 0;
  if (error == EEXIST && Existing(path, &mode)) {
    if (!S_ISREG(mode)) throw NotRegular(path, mode);
    throw std::runtime_error("the recording file " + path +
                             " exists already; --replace-recording replaces it");
  }
  throw CannotWrite(path, error);
}

int Replace(const std::string& path) {
  mode_t mode = 0;
  if (Existing(path, &mode) && !S_ISREG(mode)) throw NotRegular(path, mode);
  // Beside it, so that the rename cannot cross file systems and swaps the name at once.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw CannotWrite(path, errno);
  try {
    Checked(fd, path);
  } catch (...) {
    unlink(temporary.c_str());
    throw;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    close(fd);
    throw CannotWrite(path, error);
  }
  return fd;
}

}  // namespace

int CreateRecordingFile(const std::string& path, bool replace) {
  return replace ? Replace(path) : CreateNew(path);
}

}  // namespace vqtsim
