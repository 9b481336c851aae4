/*
 * Keeps pieces of output in order with their due times and writes those that are due without
 * blocking. Only the front piece is ever looked at, so a delayed or repeated piece holds back
 * those behind it.
 */
#include "sim/service/output_queue.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "sim/base/held_bytes.h"

namespace vqtsim {

std::size_t OutputQueue::CostOf(const Piece& piece) {
  return sizeof(Piece) + kAllocationOverheadBytes + HeapBytes(piece.bytes);
}

void OutputQueue::Push(std::string bytes, Clock::time_point not_before) {
  if (bytes.empty()) return;
  // Pieces pushed for 50 ms and then 20 ms are both due at 50 ms.
  if (!pieces_.empty()) not_before = std::max(not_before, pieces_.back().not_before);
  pending_bytes_ += bytes.size();
  pieces_.push_back(Piece{std::move(bytes), 0, not_before});
  held_bytes_ += CostOf(pieces_.back());
}

void OutputQueue::Clear() {
  std::deque<Piece>().swap(pieces_);
  pending_bytes_ = 0;
  held_bytes_ = 0;
}

void OutputQueue::PushRepeated(std::string bytes, std::size_t times, Clock::time_point not_before,
                               Clock::duration every) {
  if (bytes.empty() || times == 0) return;
  Push(std::move(bytes), not_before);
  // Push has just added this piece; the check for empty bytes above guarantees that, so back() is
  // the right one.
  pieces_.back().times_left = times;
  pieces_.back().every = every;
}

bool OutputQueue::HasDue(Clock::time_point now) const {
  return !pieces_.empty() && pieces_.front().not_before <= now;
}

std::optional<Clock::time_point> OutputQueue::NextDue() const {
  if (pieces_.empty()) return std::nullopt;
  return pieces_.front().not_before;
}

bool OutputQueue::WriteDue(int fd, Clock::time_point now) {
  while (HasDue(now)) {
    Piece& piece = pieces_.front();
    // MSG_NOSIGNAL: a client that went away must not end the service by SIGPIPE.
    ssize_t n = send(fd, piece.bytes.data() + piece.written, piece.bytes.size() - piece.written,
                     MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full socket buffer is no failure: `written` keeps the place for the next call.
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    piece.written += static_cast<std::size_t>(n);
    if (piece.written == piece.bytes.size()) {
      piece.written = 0;
      // With `every` zero the piece stays due, so the loop repeats it until its count runs out or
      // the socket stops taking bytes.
      piece.not_before = std::max(piece.not_before, now + piece.every);
      if (--piece.times_left == 0) {
        pending_bytes_ -= piece.bytes.size();
        // Taken off before pop_front, which destroys the piece that `piece` refers to.
        held_bytes_ -= CostOf(piece);
        pieces_.pop_front();
      }
    }
  }
  return true;
}

}  // namespace vqtsim
