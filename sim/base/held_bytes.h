// What a value really holds on the heap, for the service's count of the memory its clients
// make it hold: allocations, not sizes.
#ifndef VQTCLI_SIM_HELD_BYTES_H
#define VQTCLI_SIM_HELD_BYTES_H

#include <cstddef>
#include <string>

namespace vqtsim {

// What the allocator keeps beside each block it hands out (glibc's malloc: at most 16 bytes on
// a 64-bit machine, 8 on a 32-bit one), counted once per allocation.
constexpr std::size_t kAllocationOverheadBytes = 16;

// The heap bytes behind `text`: its capacity and terminator, or none while its text fits inside
// the string object itself (the short-string buffer, whose room every empty string has).
inline std::size_t HeapBytes(const std::string& text) {
  static const std::size_t kInlineCapacity = std::string().capacity();
  if (text.capacity() <= kInlineCapacity) return 0;
  return text.capacity() + 1 + kAllocationOverheadBytes;
}

}  // namespace vqtsim

#endif  // VQTCLI_SIM_HELD_BYTES_H
