// An interval timer that interrupts the process's blocking calls for as long as it lives, as a
// host's own timer does.
#ifndef VQTCLI_TESTS_SUPPORT_INTERVAL_TIMER_H
#define VQTCLI_TESTS_SUPPORT_INTERVAL_TIMER_H

#include <signal.h>
#include <sys/time.h>

namespace vqttest {

class IntervalTimer {
 public:
  // SIGALRM every `every_ms` ms, handled by a no-op. Without `restart` every wait and write it
  // interrupts returns EINTR; with SA_RESTART the system restarts what it may (calls bounded
  // by a socket timeout still return EINTR).
  explicit IntervalTimer(int every_ms, bool restart = false) {
    struct sigaction action {};
    action.sa_handler = NoOp;
    action.sa_flags = restart ? SA_RESTART : 0;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    itimerval every{};
    every.it_interval.tv_sec = every_ms / 1000;
    every.it_interval.tv_usec = (every_ms % 1000) * 1000;
    every.it_value = every.it_interval;
    setitimer(ITIMER_REAL, &every, &old_timer_);
  }
  // Stops the timer. The no-op handler stays for the rest of the program: an alarm raised just
  // before the timer stopped may still be on its way (valgrind delivers signals late), and the
  // default action would end the test program.
  ~IntervalTimer() { setitimer(ITIMER_REAL, &old_timer_, nullptr); }
  IntervalTimer(const IntervalTimer&) = delete;
  IntervalTimer& operator=(const IntervalTimer&) = delete;

 private:
  static void NoOp(int) {}

  itimerval old_timer_{};
};

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_INTERVAL_TIMER_H
