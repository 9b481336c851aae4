#include "cli/reply_buffer.h"

#if VQTCLI_X86_64_GLIBC
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vqtcli {

#if VQTCLI_X86_64_GLIBC
namespace {

// Lets the kernel back a mapped block with huge pages: a long text then costs a fault per
// 2 MiB instead of one per 4 KiB. The whole mapping is advised, so that it stays one mapping
// that the allocator can still remap. Only a block that glibc mapped on its own qualifies: its
// user data starts two words into a page. Advice that the system does not take is ignored.
void AllowHugePages(char* data) {
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data);
  if (at % page != 2 * sizeof(std::size_t)) return;
  const std::uintptr_t start = at - at % page;
  const std::uintptr_t end = (at + malloc_usable_size(data) + page - 1) / page * page;
  madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace
#endif  // VQTCLI_X86_64_GLIBC

ReplyBuffer::~ReplyBuffer() { std::free(data_); }

bool ReplyBuffer::ReserveBlock(std::size_t block) {
  if (block > SIZE_MAX - 1 - size_) return false;
  std::size_t needed = size_ + block + 1;
  if (needed <= capacity_) return true;
  std::size_t grown = capacity_ + capacity_ / 2;
  // A read never holds more than its bound and one chunk, so growth stops there.
  if (grown > kLargestCapacity) grown = kLargestCapacity;
  std::size_t capacity = grown > needed ? grown : needed;
#if VQTCLI_X86_64_GLIBC
  // A long text moves to a block that the allocator maps on its own: growing that block remaps
  // its pages instead of copying them, and pages not yet written cost no memory. glibc maps
  // every block from its largest dynamic mmap threshold up; below that, a threshold raised by
  // an earlier long reply would make every step of the growth a copy.
  if (capacity > kMapFrom && capacity_ <= kMapFrom) {
    if (capacity < kAlwaysMapped) capacity = kAlwaysMapped;
    // A fresh block rather than realloc: the advice must come before the text is copied in,
    // or the copy would fault the first pages in one 4 KiB page at a time.
    auto* data = static_cast<char*>(std::malloc(capacity));
    if (data == nullptr) return false;
    AllowHugePages(data);
    if (size_ > 0) std::memcpy(data, data_, size_);
    std::free(data_);
    data_ = data;
    capacity_ = capacity;
    return true;
  }
#endif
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
