/*
 * Reserves the string first, so that the destination address is known before the way to copy is
 * chosen; elsewhere the string is built directly.
 */
#include "cli/reply_copy.h"

#include <cstdint>
#include <cstring>

namespace vqtcli {

#if VQTCLI_X86_64_GLIBC

namespace {

constexpr std::size_t kSmallestAffected = 2048;
constexpr std::size_t kLargestAffected = 1024 * 1024;

}  // namespace

bool ShortForwardDistance(const void* to, const void* from) {
  // The unsigned difference wraps when `to` is lower: 16 bytes below `from` gives 4080, so false.
  const std::uintptr_t distance =
      (reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(from)) % 4096;
  return distance >= 1 && distance <= 31;
}

bool CopiesInBlocks(const void* to, const void* from, std::size_t len) {
  return len >= kSmallestAffected && len <= kLargestAffected && ShortForwardDistance(to, from);
}

void CopyInBlocks(char* to, const char* from, std::size_t len) {
  std::size_t done = 0;
  // 2100 bytes take 32 steps; the loop below copies the last 52.
  for (; len - done >= 64; done += 64) std::memcpy(to + done, from + done, 64);
  for (; done < len; ++done) to[done] = from[done];
}

std::string CopyReply(const char* text, std::size_t len) {
  std::string out;
  out.reserve(len);
  if (!CopiesInBlocks(out.data(), text, len)) {
    out.append(text, len);
    return out;
  }
  // Fits the reserved capacity, so the block stays where its address was tested.
  out.resize(len);
  CopyInBlocks(&out[0], text, len);
  return out;
}

#else

std::string CopyReply(const char* text, std::size_t len) { return std::string(text, len); }

#endif  // VQTCLI_X86_64_GLIBC

}  // namespace vqtcli
