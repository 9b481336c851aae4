// Counts this process's open descriptors, so that tests can show that nothing leaked.
#ifndef VQTCLI_TESTS_SUPPORT_OPEN_FDS_H
#define VQTCLI_TESTS_SUPPORT_OPEN_FDS_H

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace vqttest {

// The entries of /proc/self/fd, less the one that lists them; -1 when it cannot be read.
// Allocates nothing, so that the allocation-failure tests may count between their runs.
inline int OpenDescriptorCount() {
  const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  int count = 0;
  char entries[4096];
  for (ssize_t n; (n = getdents64(dir, entries, sizeof entries)) > 0;) {
    // Read field by field: the buffer is not aligned for a dirent64.
    for (ssize_t at = 0; at < n;) {
      unsigned short length;
      std::memcpy(&length, entries + at + offsetof(dirent64, d_reclen), sizeof length);
      if (entries[at + offsetof(dirent64, d_name)] != '.') ++count;
      at += length;
    }
  }
  close(dir);
  return count - 1;
}

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_OPEN_FDS_H
