// The text a read gathers for the C++ senders: the caller's std::string itself, so that a reply
// reaches the caller without a copy (a reply can be megabytes, and a copy doubles its memory).
// A std::string offers no room beyond its size that may be written, so its size runs ahead of
// the text by the room reserved for the next block: resize() writes zeros into that room once,
// which costs less than a copy, and Finish() cuts the string back to the text. Private to the
// library.
#ifndef VQTCLI_CLI_STRING_REPLY_H
#define VQTCLI_CLI_STRING_REPLY_H

#include <cstddef>
#include <exception>
#include <new>
#include <string>

#include "cli/reply_sink.h"

namespace vqtcli {

class StringReply final : public ReplySink {
 public:
  // Gathers the text in `text`, which starts empty.
  explicit StringReply(std::string& text) : text_(text) { text_.clear(); }

  // Grows as kLargeText tells. A text that has moved to the largest room keeps that room's
  // address space (not its memory: unwritten pages cost none) as long as the string keeps it;
  // moving the text to a fitting block would be the copy this saves.
  bool ReserveBlock(std::size_t block) override {
    if (block > text_.max_size() - size_) return false;
    const std::size_t needed = size_ + block;
    if (needed <= text_.size()) return true;
    try {
      if (needed > text_.capacity()) Grow(needed);
      text_.resize(needed);
    } catch (const std::exception&) {  // std::bad_alloc, std::length_error: the text is kept
      return false;
    }
    return true;
  }
  char* end() override { return &text_[0] + size_; }
  const char* data() const override { return text_.data(); }
  std::size_t size() const override { return size_; }
  void Commit(std::size_t size) override { size_ = size; }

  // A short text gives up the room of a chunk, as a string made from it would hold it.
  bool Finish() override {
    text_.resize(size_);
    if (size_ < kChunkSize) text_.shrink_to_fit();
    return true;
  }

 private:
  void Grow(std::size_t needed) {
    if (needed > kLargeText && needed <= kLargestText) {
      try {
        text_.reserve(kLargestText);
        return;
      } catch (const std::bad_alloc&) {  // the system refused so large a block: grow by half
      }
    }
    const std::size_t capacity = text_.capacity();
    const std::size_t grown =
        capacity + capacity / 2 < kLargestText ? capacity + capacity / 2 : kLargestText;
    text_.reserve(grown > needed ? grown : needed);
  }

  std::string& text_;
  std::size_t size_ = 0;  // of the text; the string's own size includes the reserved room
};

}  // namespace vqtcli

#endif  // VQTCLI_CLI_STRING_REPLY_H
