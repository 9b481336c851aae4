// Counts this process's open descriptors, so tests can show that nothing leaked.
#ifndef VQTCLI_TESTS_SUPPORT_OPEN_FDS_H
#define VQTCLI_TESTS_SUPPORT_OPEN_FDS_H

#include <dirent.h>

namespace vqtcli_test {

inline int CountOpenFds() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count - 3;  // ".", ".." and the descriptor of the listing itself
}

}  // namespace vqtcli_test

#endif  // VQTCLI_TESTS_SUPPORT_OPEN_FDS_H
