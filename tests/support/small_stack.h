// Runs a job on a thread with a small stack, as hosts on the device often give their threads
// (1 MiB or less), so that a test shows that a call needs no more than that.
#ifndef VQTCLI_TESTS_SUPPORT_SMALL_STACK_H
#define VQTCLI_TESTS_SUPPORT_SMALL_STACK_H

#include <pthread.h>

#include <cstddef>
#include <stdexcept>

namespace vqttest {

// Runs `job()` on a new thread whose stack is `stack_bytes` and waits for it to end. The job
// must not throw: catch inside it and record what happened. Throws std::runtime_error when the
// thread cannot be made.
template <typename Job>
void RunOnStackOf(std::size_t stack_bytes, Job& job) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) throw std::runtime_error("pthread_attr_init failed");
  if (pthread_attr_setstacksize(&attributes, stack_bytes) != 0) {
    pthread_attr_destroy(&attributes);
    throw std::runtime_error("pthread_attr_setstacksize failed");
  }
  pthread_t thread;
  void* (*run)(void*) = [](void* argument) -> void* {
    (*static_cast<Job*>(argument))();
    return nullptr;
  };
  const int created = pthread_create(&thread, &attributes, run, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) throw std::runtime_error("pthread_create failed");
  pthread_join(thread, nullptr);
}

// The stack the tests of long texts give their job: small enough that recursion per byte of a
// long text overflows it at once.
constexpr std::size_t kSmallStackBytes = 256 * 1024;

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_SMALL_STACK_H
