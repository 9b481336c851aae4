// One client connection of the service: its socket, the bytes read but not yet a whole line,
// and what it still has to be written.
#ifndef VQTCLI_SIM_CONNECTION_H
#define VQTCLI_SIM_CONNECTION_H

#include <cstddef>
#include <optional>
#include <string>

#include "sim/service/output_queue.h"
#include "sim/service/service_options.h"

namespace vqtsim {

// The most bytes one read from a client's socket takes.
constexpr std::size_t kReadBytes = 4096;
// The most room a connection's input ever needs: a line that may still be taken (at most
// kMaxLineBytes before its line feed; a longer one ends the connection) and one read behind it.
constexpr std::size_t kMaxInputBytes = kMaxLineBytes + kReadBytes;
// What a connection costs before it holds anything: the objects of the connection and its
// empty queue (whose deque allocates a block up front), its place in the service's lists and
// in the poll set, and the allocator's overhead on each. An overestimate, checked where
// defined.
constexpr std::size_t kConnectionBytes = 2048;

struct Connection {
  int fd = -1;  // -1 once closed
  int number = 0;
  int lines_received = 0;
  bool answering = true;  // false once a write failed: its lines are read, not answered
  std::string input;
  std::size_t scanned = 0;  // bytes of `input` known to hold no line feed
  // The round's share of lines (kMaxLinesPerRound) was taken with more in `input` perhaps:
  // they are taken in the next round, before anything more is read.
  bool lines_waiting = false;
  OutputQueue output;
  // What the service last counted for this connection in its total (see Service::Recount).
  std::size_t counted_bytes = 0;

  // Adds bytes read from the socket to `input`. Its room grows by doubling, as a string's
  // does, but never beyond kMaxInputBytes, so that a megabyte line costs one megabyte and not
  // the two a string's own growth might reserve. `input` holds at most kMaxLineBytes before.
  void Append(const char* bytes, std::size_t count);
  // Takes the next whole line (without its line feed) out of `input`. Every other byte,
  // NUL and CR included, belongs to the line. Each byte is searched once, however many reads
  // a long line arrives in.
  std::optional<std::string> NextLine();
  // Gives the room of a long line back once its bytes have been taken, so that a client that
  // sent one long line does not hold a megabyte from then on.
  void ShrinkInput();
  // Forgets what is pending either way and gives its memory back.
  void Release();
  // The memory the connection holds: kConnectionBytes, its input's room and its queue.
  std::size_t HeldBytes() const;
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_CONNECTION_H
