// Counting the process's open descriptors, to show that an operation leaves none behind.
#ifndef VQTCLI_TESTS_SUPPORT_OPEN_FDS_H
#define VQTCLI_TESTS_SUPPORT_OPEN_FDS_H

#include <dirent.h>

namespace vqttest {

// Entries of /proc/self/fd (the listing's own descriptor included, so only differences
// between two counts mean anything).
inline int OpenDescriptorCount() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_OPEN_FDS_H
