// Waiting for something that another thread or process brings about: the condition is checked
// again every millisecond until it holds or a generous bound has passed. The bound tells "it
// happened" from "it never will"; it is no measure of speed, so a loaded, emulated or
// instrumented machine stays well inside it.
#ifndef VQTCLI_TESTS_SUPPORT_WAIT_FOR_H
#define VQTCLI_TESTS_SUPPORT_WAIT_FOR_H

#include <chrono>
#include <thread>

namespace vqttest {

constexpr std::chrono::milliseconds kGenerousBound{30000};

// True once `condition()` holds; false when `bound` passed first.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds bound = kGenerousBound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_WAIT_FOR_H
