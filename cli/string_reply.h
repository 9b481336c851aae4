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

  // Grows by half while the text is at most kHeapText bytes; beyond, it moves once to the
  // largest room (kLargestText), or grows on by half when the system refuses so large a block.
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

  // A text of up to kLargeText bytes moves to a block that fits it, as a string made from it
  // would hold it: the copy is short, and the string holds no room it does not need. A longer
  // one stays where it is, in the largest room, whose address space the string keeps (not its
  // memory: unwritten pages cost none); moving it would be the copy this saves.
  bool Finish() override {
    text_.resize(size_);
    if (size_ <= kLargeText) text_.shrink_to_fit();
    return true;
  }

 private:
  // Up to this many bytes a text grows in the allocator's heap, where a copy stays in the
  // caches; growing a larger one block by block would copy it, into new pages, each time,
  // where a malloc'd text grows in place (realloc), so it moves once to the largest room.
  static constexpr std::size_t kHeapText = std::size_t{64} << 10;

  void Grow(std::size_t needed) {
    if (needed > kHeapText && needed <= kLargestText) {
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
