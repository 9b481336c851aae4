#include "tests/support/favoured_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace vqttest {

void FavourCallingThread() {
  const int saved = errno;
  // On Linux a nice value belongs to a thread: PRIO_PROCESS with a thread's id changes that
  // thread alone, not its process's other threads (the client under test among them).
  const auto self = static_cast<id_t>(syscall(SYS_gettid));
  if (setpriority(PRIO_PROCESS, self, kFavouredNice) != 0) {
    // Not allowed: the thread keeps its priority and still works, only less promptly.
  }
  errno = saved;
}

}  // namespace vqttest
