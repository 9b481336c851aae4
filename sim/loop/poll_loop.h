// The poll loop that the simulator's servers (the service, the recording proxy, the replay) each
// run on their listening socket: one round after another, each polling the loop's control, the
// listener and what the server watches, until Stop(). The loop accepts, pauses accepting while
// the process is out of descriptors, wakes the server when it asked to be woken, and removes the
// socket file at its end; the server decides what its connections do.
#ifndef VQTCLI_SIM_LOOP_POLL_LOOP_H
#define VQTCLI_SIM_LOOP_POLL_LOOP_H

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sim/loop/loop_control.h"

namespace vqtsim {

// What one round of the loop polls, and until when at most.
class PollRound {
 public:
  using Clock = std::chrono::steady_clock;

  // When the round began.
  Clock::time_point now() const { return now_; }
  // Polls `fd` for `events` this round (a negative fd is skipped by poll); the place to ask
  // Revents() about.
  std::size_t Watch(int fd, short events);
  // Wakes the loop at `at` at the latest (at once when it has passed).
  void WakeBy(Clock::time_point at);
  // What poll saw on the descriptor at `place`.
  short Revents(std::size_t place) const { return fds_[place].revents; }

 private:
  friend class PollLoop;
  void Begin(Clock::time_point now, int control_fd);
  // Polls; false when a signal cut the wait short. Throws std::runtime_error when poll fails.
  bool Poll();

  Clock::time_point now_;
  std::vector<pollfd> fds_;
  std::optional<Clock::time_point> wake_at_;
};

class PollLoop {
 public:
  using Clock = std::chrono::steady_clock;

  // What a server does in each round.
  class Server {
   public:
    virtual ~Server() = default;
    // Before polling: does what is due at `round.now()`; false ends Run().
    virtual bool Prepare(PollRound& round) = 0;
    // Adds what the server polls to `round`, and when it must be woken.
    virtual void Watch(PollRound& round) = 0;
    // A connection taken from the listener (nonblocking, close-on-exec), now the server's.
    virtual void Accept(int fd) = 0;
    // After polling and accepting: handles what poll saw on the server's descriptors.
    virtual void Handle(const PollRound& round) = 0;
  };

  // Throws std::runtime_error, with one sentence, when the loop's control cannot be made.
  PollLoop() = default;
  // Closes the listener and, once it has listened, removes the socket file: also while not
  // listening (StopListening), as the file is still the server's.
  ~PollLoop();
  PollLoop(const PollLoop&) = delete;
  PollLoop& operator=(const PollLoop&) = delete;

  // Listens on `path` (sim/loop/listener.h); throws std::runtime_error, with one sentence, when
  // it cannot.
  void Listen(const std::string& path);
  // Closes the listener: connections wait in no backlog, and are refused, until Listen().
  void StopListening();
  bool listening() const { return listen_fd_ >= 0; }
  // Closes the listener and removes the socket file now, not when the loop ends.
  void Close();

  // Serves `server` until Stop() or its Prepare() says to end.
  void Run(Server& server);
  // Makes Run() return soon. Safe from any thread and from a signal handler.
  void Stop() { control_.Stop(); }
  // Makes the loop go round soon. Safe from any thread and from a signal handler.
  void Wake() { control_.Wake(); }
  // A connection closed and gave back its descriptor: accepting, paused for want of one,
  // goes on at once.
  void DescriptorFreed() { accept_again_at_.reset(); }

 private:
  void AcceptAll(Server& server);

  LoopControl control_;
  std::string path_;  // where it has listened; "" before
  int listen_fd_ = -1;
  // Out of descriptors: when to poll the listener again (sooner when a connection closes).
  std::optional<Clock::time_point> accept_again_at_;
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_LOOP_POLL_LOOP_H
