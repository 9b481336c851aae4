// The text a read gathers for the C functions: a growable buffer in malloc'd memory, so that it
// can be handed out as the reply itself and released by the caller with free().
#ifndef VQTCLI_CLI_REPLY_BUFFER_H
#define VQTCLI_CLI_REPLY_BUFFER_H

#include <vqtcli/k7_cli.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cli/reply_sink.h"
#include "cli/socket_input.h"

namespace vqtcli {

class ReplyBuffer final : public ReplySink {
 public:
  static constexpr std::size_t kKeepAll = static_cast<std::size_t>(-1);

  // `keep` is how many of the last bytes of the text each Commit() keeps: kKeepAll for a
  // reply, or a terminator's length when only the search needs the text. Finish() hands the
  // text out to `reply` and `length` (HandOut), when `reply` is not null.
  explicit ReplyBuffer(std::size_t keep, char** reply = nullptr, std::size_t* length = nullptr)
      : keep_(keep), reply_(reply), length_(length) {}
  ~ReplyBuffer() { std::free(data_); }
  ReplyBuffer(const ReplyBuffer&) = delete;
  ReplyBuffer& operator=(const ReplyBuffer&) = delete;

  // Makes room for `block` more bytes and a NUL behind them; false when memory is exhausted
  // (the text is kept). Grows as kLargeText tells, the largest block holding a NUL too.
  bool ReserveBlock(std::size_t block) override {
    constexpr std::size_t kLargest = kLargestText + 1;
    if (block > SIZE_MAX - 1 - size_) return false;
    const std::size_t needed = size_ + block + 1;
    if (needed <= capacity_) return true;
    if (needed > kLargeText && needed <= kLargest && Resize(kLargest)) return true;
    const std::size_t grown =
        capacity_ + capacity_ / 2 < kLargest ? capacity_ + capacity_ / 2 : kLargest;
    return Resize(grown > needed ? grown : needed);
  }
  // Whether ReserveBlock(block) would move the text to the room for kLargestText: the one
  // growth that maps memory afresh rather than reusing what the allocator keeps.
  bool MovesToLargestRoom(std::size_t block) const {
    if (block > SIZE_MAX - 1 - size_) return true;
    const std::size_t needed = size_ + block + 1;
    return needed > capacity_ && needed > kLargeText;
  }
  char* end() override { return data_ + size_; }
  const char* data() const override { return data_; }
  std::size_t size() const override { return size_; }

  // Sets the text's length to `size` (at most what the last reservation allowed).
  void Commit(std::size_t size) override {
    size_ = size;
    if (keep_ == kKeepAll || size_ <= keep_) return;
    std::memmove(data_, data_ + size_ - keep_, keep_);
    size_ = keep_;
  }

  // Hands out the text as *reply (its length as *length, when not null), NUL-terminated and
  // shrunk to fit (as it stands when shrinking fails); the buffer is empty afterwards. False
  // when memory is exhausted (*reply is then not written).
  bool HandOut(char** reply, std::size_t* length) {
    char* text = data_ != nullptr ? data_ : static_cast<char*>(std::calloc(1, 1));
    if (text == nullptr) return false;
    if (data_ != nullptr) {
      text[size_] = '\0';
      if (void* fitted = std::realloc(text, size_ + 1)) text = static_cast<char*>(fitted);
    }
    *reply = text;
    if (length != nullptr) *length = size_;
    data_ = nullptr;
    size_ = capacity_ = 0;
    return true;
  }

  bool Finish() override { return reply_ == nullptr || HandOut(reply_, length_); }

 private:
  bool Resize(std::size_t capacity) {
    auto* data = static_cast<char*>(std::realloc(data_, capacity));
    if (data == nullptr) return false;
    data_ = data;
    capacity_ = capacity;
    return true;
  }

  std::size_t keep_;
  char** reply_;
  std::size_t* length_;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vqtcli

#endif  // VQTCLI_CLI_REPLY_BUFFER_H
