// Copying a gathered reply into the std::string that the C++ query returns.
#ifndef VQTCLI_CLI_REPLY_COPY_H
#define VQTCLI_CLI_REPLY_COPY_H

#include <cstddef>
#include <string>

#include "cli/platform_quirks.h"

namespace vqtcli {

#if VQTCLI_X86_64_GLIBC

// True when `to` lies 1 to 31 bytes past `from` modulo 4 KiB. glibc's memcpy copies mid-sized
// blocks with `rep movsb`, which some x86-64 processors run more than ten times slower at such
// a distance; two heap blocks 16 bytes apart modulo a page are common.
bool ShortForwardDistance(const void* to, const void* from);

// Whether CopyReply copies `len` bytes from `from` to `to` with CopyInBlocks instead of
// memcpy: only at a short forward distance, and only for the sizes glibc copies with
// `rep movsb` (a smaller copy uses vector moves anyway, a larger one pays more for zeroing the
// string first than the slow copy costs).
bool CopiesInBlocks(const void* to, const void* from, std::size_t len);

// memcpy() in 64-byte steps of fixed size, which compilers turn into vector moves.
void CopyInBlocks(char* to, const char* from, std::size_t len);

#endif  // VQTCLI_X86_64_GLIBC

// std::string(text, len), at the same speed whatever the distance between the two blocks.
std::string CopyReply(const char* text, std::size_t len);

}  // namespace vqtcli

#endif  // VQTCLI_CLI_REPLY_COPY_H
