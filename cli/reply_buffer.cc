#include "cli/reply_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vqtcli {

ReplyBuffer::~ReplyBuffer() { std::free(data_); }

bool ReplyBuffer::ReserveBlock(std::size_t block) {
  if (size_ > SIZE_MAX - block - 1) return false;
  std::size_t needed = size_ + block + 1;
  if (needed <= capacity_) return true;
  std::size_t grown = capacity_ + capacity_ / 2;
  std::size_t capacity = grown > needed ? grown : needed;
  auto* data = static_cast<char*>(std::realloc(data_, capacity));
  if (data == nullptr) return false;
  data_ = data;
  capacity_ = capacity;
  return true;
}

void ReplyBuffer::Commit(std::size_t size) {
  size_ = size;
  if (keep_ != kKeepAll && size_ > keep_) {
    std::memmove(data_, data_ + size_ - keep_, keep_);
    size_ = keep_;
  }
}

char* ReplyBuffer::Release() {
  char* text = data_;
  if (text == nullptr) {
    text = static_cast<char*>(std::calloc(1, 1));
    if (text == nullptr) return nullptr;
  } else {
    text[size_] = '\0';
    // Shrinking cannot lose the text: when it fails, the larger block is handed out.
    if (void* fitted = std::realloc(text, size_ + 1)) text = static_cast<char*>(fitted);
  }
  data_ = nullptr;
  size_ = capacity_ = 0;
  return text;
}

}  // namespace vqtcli
