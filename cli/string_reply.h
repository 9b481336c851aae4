// The text a read gathers for the C++ senders, so that a long reply reaches the caller's
// std::string without being copied once more (a reply can be megabytes, and a copy doubles its
// memory). A std::string offers no room beyond its size that may be written: resize() first
// writes zeros into the room a read asks for (a whole block, however little then arrives), and
// it grows by copying, where a malloc'd text grows in place. So a text is gathered as the C
// functions gather it (ReplyBuffer) and copied into the string at the end while it is short,
// in blocks that the allocator keeps and hands out again; at the point where the C text would
// move to the largest room a read can need (kLargeText), the text moves, once, into the string,
// in that room (whose unwritten pages cost no memory), where each block is filled with zeros and
// then with the reply. Private to the library.
#ifndef VQTCLI_CLI_STRING_REPLY_H
#define VQTCLI_CLI_STRING_REPLY_H

#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "cli/reply_buffer.h"
#include "cli/reply_sink.h"

namespace vqtcli {

class StringReply final : public ReplySink {
 public:
  // Gathers the text for `text`, which starts empty.
  explicit StringReply(std::string& text) : text_(text) {
    text_.clear();
    short_.emplace(ReplyBuffer::kKeepAll);
  }

  bool ReserveBlock(std::size_t block) override {
    if (short_) {
      if (!short_->MovesToLargestRoom(block)) return short_->ReserveBlock(block);
      if (!MoveIntoString()) return false;
    }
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
  char* end() override { return short_ ? short_->end() : &text_[0] + size_; }
  const char* data() const override { return short_ ? short_->data() : text_.data(); }
  std::size_t size() const override { return short_ ? short_->size() : size_; }
  void Commit(std::size_t size) override {
    if (short_) {
      short_->Commit(size);
    } else {
      size_ = size;
    }
  }

  // A long text stays in the largest room, whose address space the string keeps (not its
  // memory); moving it to a fitting block would be the copy this saves.
  bool Finish() override {
    if (!short_) {
      text_.resize(size_);
      return true;
    }
    try {
      text_.assign(short_->data() != nullptr ? short_->data() : "", short_->size());
    } catch (const std::bad_alloc&) {
      return false;
    }
    short_.reset();
    return true;
  }

 private:
  // Moves the short text into the string, in the largest room or, when the system refuses so
  // large a block, in room half again as large; false (the text kept) when memory is exhausted.
  bool MoveIntoString() {
    try {
      try {
        text_.reserve(kLargestText);
      } catch (const std::bad_alloc&) {
        text_.reserve(short_->size() + short_->size() / 2);
      }
      text_.assign(short_->data() != nullptr ? short_->data() : "", short_->size());
    } catch (const std::exception&) {
      text_.clear();
      return false;
    }
    size_ = short_->size();
    short_.reset();
    return true;
  }

  // Grows by half, as far as the largest room.
  void Grow(std::size_t needed) {
    const std::size_t capacity = text_.capacity();
    const std::size_t grown =
        capacity + capacity / 2 < kLargestText ? capacity + capacity / 2 : kLargestText;
    text_.reserve(grown > needed ? grown : needed);
  }

  std::string& text_;
  // The text while it is short; empty once it has moved into the string.
  std::optional<ReplyBuffer> short_;
  std::size_t size_ = 0;  // of the text in the string, whose own size includes the room
};

}  // namespace vqtcli

#endif  // VQTCLI_CLI_STRING_REPLY_H
