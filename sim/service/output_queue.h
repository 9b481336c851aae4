// What a connection still has to write, each piece not before its time, so that delayed
// answers and split prompts are scheduled by the poll loop instead of by sleeping.
#ifndef VQTCLI_SIM_OUTPUT_QUEUE_H
#define VQTCLI_SIM_OUTPUT_QUEUE_H

#include <chrono>
#include <deque>
#include <optional>
#include <string>

namespace vqtsim {

using Clock = std::chrono::steady_clock;

class OutputQueue {
 public:
  // Pieces go out in the order pushed; a piece is never due before the one ahead of it.
  void Push(std::string bytes, Clock::time_point not_before);
  // Queues `bytes` written `times` times over, without holding them all (a flood), each time
  // `every` after the one before was written out.
  void PushRepeated(std::string bytes, std::size_t times, Clock::time_point not_before,
                    Clock::duration every = Clock::duration::zero());
  bool HasDue(Clock::time_point now) const;
  // When the piece at the front becomes due; nullopt when nothing waits.
  std::optional<Clock::time_point> NextDue() const;
  // Writes, without blocking, whatever is due. Each piece goes out in one send() unless the
  // socket buffer is full. False when the peer can no longer be written to.
  bool WriteDue(int fd, Clock::time_point now);
  // The bytes the queue holds for writing: those of every piece not yet written out in full
  // (a repeated piece counts once, as it is held once).
  std::size_t PendingBytes() const { return pending_bytes_; }
  // The memory the queue holds for those pieces: their allocations, and each piece's own
  // bookkeeping. Not the empty queue's own, which every connection has.
  std::size_t HeldBytes() const { return held_bytes_; }
  // Forgets every piece and gives their memory back.
  void Clear();

 private:
  struct Piece {
    std::string bytes;
    std::size_t written = 0;
    Clock::time_point not_before;
    std::size_t times_left = 1;  // including the one being written
    Clock::duration every{};     // from one time written out to the next
  };
  // What one piece costs: its place in the deque's blocks (with a share of their allocation)
  // and its bytes.
  static std::size_t CostOf(const Piece& piece);

  std::deque<Piece> pieces_;
  std::size_t pending_bytes_ = 0;
  std::size_t held_bytes_ = 0;
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_OUTPUT_QUEUE_H
