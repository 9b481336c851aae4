/*
 * Replaces the C allocation functions and the plain C++ operators, hands the work to glibc, and
 * refuses one chosen allocation of an armed thread. The operators go through malloc and free, so
 * one count covers C and C++ callers alike. Arming, counting and the failure belong to the calling
 * thread. The set of pointers handed out while armed is shared by the process, so a release on
 * another thread or after the pause still lowers the live count.
 */
#include "tests/alloc/failing_allocator.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
// Calling glibc's own entry points keeps the replacements below from calling themselves.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
}

namespace vqttest::alloc {
namespace {

thread_local bool t_armed = false;
thread_local bool t_enabled = true;
thread_local long t_count = 0;
thread_local long t_fail_at = 0;
thread_local bool t_injected = false;

// The pointers handed out while armed: an open-addressing set with tombstones, in static
// storage so that tracking allocates nothing.
constexpr std::size_t kSlots = 1 << 16;
// A slot given up must not turn null again, since Untrack stops at null and would miss pointers
// placed further along.
void* const kTombstone = reinterpret_cast<void*>(1);
void* g_slots[kSlots];
std::atomic<long> g_live{0};
std::atomic_flag g_lock = ATOMIC_FLAG_INIT;

// Nothing may allocate or free while this is held: malloc and free can come back here and would
// spin on their own lock.
class Lock {
 public:
  Lock() {
    while (g_lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Lock() { g_lock.clear(std::memory_order_release); }
};

std::size_t Hash(void* p) {
  return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(p) >> 4) *
                                  0x9E3779B97F4A7C15ull) &
         (kSlots - 1);
}

void Track(void* p) {
  Lock lock;
  for (std::size_t i = Hash(p);; i = (i + 1) & (kSlots - 1)) {
    if (g_slots[i] == nullptr || g_slots[i] == kTombstone) {
      g_slots[i] = p;
      g_live.fetch_add(1);
      return;
    }
  }
}

// True when p was tracked (it is then no longer).
bool Untrack(void* p) {
  if (g_live.load() == 0) return false;
  Lock lock;
  for (std::size_t i = Hash(p); g_slots[i] != nullptr; i = (i + 1) & (kSlots - 1)) {
    if (g_slots[i] == p) {
      g_slots[i] = kTombstone;
      g_live.fetch_sub(1);
      return true;
    }
  }
  return false;
}

// Counts an armed allocation; true when it is the one to fail.
bool ShouldFail() {
  if (!t_armed) return false;
  ++t_count;
  // Counting starts at 1, so a t_fail_at of 0 matches nothing.
  if (t_count == t_fail_at) {
    t_injected = true;
    errno = ENOMEM;
    return true;
  }
  return false;
}

}  // namespace

void StartRun(long fail_at) {
  t_armed = false;
  t_count = 0;
  t_fail_at = fail_at;
  t_injected = false;
  // With a block still live the set is kept, so that its later release is recognised.
  if (g_live.load() == 0) {
    Lock lock;
    std::memset(g_slots, 0, sizeof g_slots);
  }
}
void SetEnabled(bool enabled) { t_enabled = enabled; }
void Resume() { t_armed = t_enabled; }
void Pause() { t_armed = false; }
long Count() { return t_count; }
bool Injected() { return t_injected; }
long Live() { return g_live.load(); }

}  // namespace vqttest::alloc

using vqttest::alloc::ShouldFail;
using vqttest::alloc::t_armed;
using vqttest::alloc::Track;
using vqttest::alloc::Untrack;

extern "C" {

void* malloc(std::size_t size) {
  if (ShouldFail()) return nullptr;
  void* p = __libc_malloc(size);
  if (p != nullptr && t_armed) Track(p);
  return p;
}

void* calloc(std::size_t count, std::size_t size) {
  if (ShouldFail()) return nullptr;
  void* p = __libc_calloc(count, size);
  if (p != nullptr && t_armed) Track(p);
  return p;
}

void* realloc(void* pointer, std::size_t size) {
  if (ShouldFail()) return nullptr;
  void* p = __libc_realloc(pointer, size);
  // Null for a non-zero size is a failure that leaves the old block valid and tracked; for size 0
  // glibc has freed it.
  if (pointer != nullptr && (p != nullptr || size == 0)) {
    bool was_tracked = Untrack(pointer);
    if (p != nullptr && (was_tracked || t_armed)) Track(p);
  } else if (p != nullptr && t_armed) {
    Track(p);
  }
  return p;
}

void free(void* pointer) {
  if (pointer == nullptr) return;
  // Forgotten before it is released: afterwards another thread could receive the same address and
  // track it.
  Untrack(pointer);
  __libc_free(pointer);
}

}  // extern "C"

void* operator new(std::size_t size) {
  void* p = ::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return ::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return ::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { ::free(p); }
void operator delete[](void* p) noexcept { ::free(p); }
void operator delete(void* p, std::size_t) noexcept { ::free(p); }
void operator delete[](void* p, std::size_t) noexcept { ::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::free(p); }
