// The text a read gathers: a growable buffer in malloc'd memory, so that it can be handed out
// as the reply itself and released by the caller with free().
#ifndef VQTCLI_CLI_REPLY_BUFFER_H
#define VQTCLI_CLI_REPLY_BUFFER_H

#include <vqtcli/k7_cli.h>

#include <cstddef>

#include "cli/platform_quirks.h"
#include "cli/reply_scan.h"

namespace vqtcli {

class ReplyBuffer {
 public:
  static constexpr std::size_t kKeepAll = static_cast<std::size_t>(-1);
  // On x86-64 with glibc (see platform_quirks.h) a text that outgrows kMapFrom bytes moves to
  // a block of at least kAlwaysMapped bytes, which glibc always maps on its own: it is above the
  // largest dynamic mmap threshold (32 MiB on 64-bit), and with the allocator's two header words
  // its mapping is a whole number of 2 MiB huge pages, which the kernel may align for them.
  static constexpr std::size_t kMapFrom = 4u * 1024 * 1024;
  static constexpr std::size_t kAlwaysMapped = 34u * 1024 * 1024 - 2 * sizeof(std::size_t);

  // Growth by half stops here: a read holds at most its bound (K7_CLI_MAX_READ_BYTES) and one
  // chunk beyond it, and a NUL.
  static constexpr std::size_t kLargestCapacity =
      VQTCLI_X86_64_GLIBC && kAlwaysMapped > K7_CLI_MAX_READ_BYTES + kChunkSize + 1
          ? kAlwaysMapped
          : K7_CLI_MAX_READ_BYTES + kChunkSize + 1;

  // `keep` is how many of the last bytes of the text are kept after each Commit(): kKeepAll
  // for a reply, or a terminator's length when only the search needs the text.
  explicit ReplyBuffer(std::size_t keep) : keep_(keep) {}
  ~ReplyBuffer();
  ReplyBuffer(const ReplyBuffer&) = delete;
  ReplyBuffer& operator=(const ReplyBuffer&) = delete;

  // Makes room for `block` more bytes and a NUL behind them, growing by half at least so that
  // a long read stays linear. False when memory is exhausted (the text is kept).
  bool ReserveBlock(std::size_t block);
  char* end() { return data_ + size_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Sets the text's length to `size` (at most what the last reservation allowed).
  void Commit(std::size_t size);
  // Hands out the text, NUL-terminated and shrunk to fit; the buffer is empty afterwards.
  // Null when memory is exhausted.
  char* Release();

 private:
  std::size_t keep_;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vqtcli

#endif  // VQTCLI_CLI_REPLY_BUFFER_H
