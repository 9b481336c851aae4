#include "watch_ends.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "exit_status.h"

namespace vqttool {
namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t stop_asked = 0;
volatile sig_atomic_t end_at_once = 0;
// A byte is written here for each stop, so that a wait in whichever thread the signal did not
// reach (the recording proxy's may take it) ends too.
int wake_read = -1;
int wake_write = -1;

extern "C" void OnStop(int) {
  if (end_at_once != 0) _exit(kSuccess);
  const int saved = errno;
  stop_asked = 1;
  if (wake_write >= 0) {
    const char byte = 0;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t n = write(wake_write, &byte, 1);
  }
  errno = saved;
}

bool OutputIsOpen() { return fcntl(STDOUT_FILENO, F_GETFD) != -1; }

// Standard output's end as poll() sees it: an error or a hang-up, never "writable" (not asked).
pollfd OutputEnd() { return {OutputIsOpen() ? STDOUT_FILENO : -1, 0, 0}; }

bool IsClosed(const pollfd& output) { return (output.revents & (POLLERR | POLLHUP)) != 0; }

}  // namespace

WatchEnds::WatchEnds(bool end_polls_at_once) : end_polls_at_once_(end_polls_at_once) {
  if (wake_read < 0) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      wake_read = ends[0];
      wake_write = ends[1];
    }
  }
  struct sigaction action {};
  action.sa_handler = OnStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

WatchEnds::End WatchEnds::WaitUntil(Clock::time_point until) const {
  for (;;) {
    if (StopAsked()) return End::kStop;
    pollfd waits[2] = {{wake_read, POLLIN, 0}, OutputEnd()};
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now());
    const long long nanos = left.count() > 0 ? left.count() : 0;
    const timespec timeout{static_cast<time_t>(nanos / 1000000000),
                           static_cast<long>(nanos % 1000000000)};
    const int ready = ppoll(waits, 2, &timeout, nullptr);
    if (StopAsked()) return End::kStop;
    if (ready > 0 && IsClosed(waits[1])) return End::kOutputClosed;
    if (ready == 0) return End::kNone;
    if (ready < 0 && errno != EINTR) return End::kNone;
  }
}

bool WatchEnds::StopAsked() const { return stop_asked != 0; }

bool WatchEnds::OutputClosed() {
  pollfd output = OutputEnd();
  return poll(&output, 1, 0) > 0 && IsClosed(output);
}

// A stop that came just before is not lost: a poll asks StopAsked before each read.
WatchEnds::InsideLibrary::InsideLibrary(const WatchEnds& ends) { end_at_once = ends.end_polls_at_once_ ? 1 : 0; }

WatchEnds::InsideLibrary::~InsideLibrary() { end_at_once = 0; }

}  // namespace vqttool
