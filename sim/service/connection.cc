#include "sim/service/connection.h"

#include <poll.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "sim/base/held_bytes.h"

namespace vqtsim {
namespace {

// An empty std::deque still allocates its map and one block of 512 bytes (libstdc++); libc++
// allocates less.
constexpr std::size_t kEmptyDequeBytes = 512 + 8 * sizeof(void*);
// Below this, the input's room stays as it is: a small buffer is kept for the next lines.
constexpr std::size_t kKeptInputBytes = 64 * 1024;

static_assert(sizeof(Connection) + kEmptyDequeBytes + sizeof(std::unique_ptr<Connection>) +
                      sizeof(pollfd) + 3 * kAllocationOverheadBytes <=
                  kConnectionBytes,
              "kConnectionBytes covers what every connection costs");

}  // namespace

void Connection::Append(const char* bytes, std::size_t count) {
  const std::size_t needed = input.size() + count;
  if (needed > input.capacity()) {
    // Grown into a fresh string: reserve() on a string that holds something rounds the room up
    // to twice what it had (libstdc++), past kMaxInputBytes; an empty one reserves just that.
    std::string grown;
    grown.reserve(std::max(needed, std::min(2 * input.capacity(), kMaxInputBytes)));
    grown.append(input);
    input.swap(grown);
  }
  input.append(bytes, count);
}

std::optional<std::string> Connection::NextLine() {
  auto end = input.find('\n', scanned);
  if (end == std::string::npos) {
    scanned = input.size();
    return std::nullopt;
  }
  std::string line = input.substr(0, end);
  input.erase(0, end + 1);
  scanned = 0;
  return line;
}

void Connection::ShrinkInput() {
  if (input.capacity() > kKeptInputBytes && input.size() < input.capacity() / 4) {
    std::string(input).swap(input);  // a copy has just the room its bytes need
  }
}

void Connection::Release() {
  std::string().swap(input);
  scanned = 0;
  output.Clear();
}

std::size_t Connection::HeldBytes() const {
  return kConnectionBytes + HeapBytes(input) + output.HeldBytes();
}

}  // namespace vqtsim
