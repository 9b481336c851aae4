// A helper thread that no signal is delivered to. A signal sent to the process (SIGINT,
// SIGTERM) then reaches the thread that handles it or waits for it (vqtcli watch blocks them
// and waits), not a helper that would take its default action and end the process. A signal
// that a helper's own call raises (SIGPIPE from a write to a pipe whose reader has gone,
// SIGXFSZ from a write past the file size limit) stays pending on the helper, unseen, and the
// call fails with EPIPE or EFBIG instead of ending the process.
#ifndef VQTCLI_SIM_SIGNAL_FREE_THREAD_H
#define VQTCLI_SIM_SIGNAL_FREE_THREAD_H

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace vqtsim {

template <class Function>
std::thread SignalFreeThread(Function&& function) {
  // Blocked in the creating thread around the start, so that the helper starts with every
  // signal blocked: there is no moment at which it could take one.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  struct RestoreMask {
    sigset_t* saved;
    ~RestoreMask() { pthread_sigmask(SIG_SETMASK, saved, nullptr); }
  } restore{&saved};
  return std::thread(std::forward<Function>(function));
}

}  // namespace vqtsim

#endif  // VQTCLI_SIM_SIGNAL_FREE_THREAD_H
