// How a poll loop of the simulator (the service, the recording proxy, the replay) is told to go
// round or to stop from another thread or from a signal handler: a descriptor the loop polls
// beside its sockets, and the flag it checks each round.
#ifndef VQTCLI_SIM_LOOP_CONTROL_H
#define VQTCLI_SIM_LOOP_CONTROL_H

#include <atomic>

namespace vqtsim {

class LoopControl {
 public:
  // Throws std::runtime_error, with one sentence, when the descriptor cannot be made.
  LoopControl();
  ~LoopControl();
  LoopControl(const LoopControl&) = delete;
  LoopControl& operator=(const LoopControl&) = delete;

  // Makes the loop go round soon. Safe from any thread and from a signal handler.
  void Wake();
  // Makes the loop end soon. Safe from any thread and from a signal handler.
  void Stop();
  bool Stopping() const { return stop_.load(); }

  // The descriptor to poll for input; Clear() once poll saw it readable.
  int fd() const { return fd_; }
  void Clear();

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_LOOP_CONTROL_H
