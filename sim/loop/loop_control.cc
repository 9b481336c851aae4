#include "sim/loop/loop_control.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vqtsim {

LoopControl::LoopControl() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (fd_ < 0) {
    throw std::runtime_error(std::string("cannot make an eventfd: ") + std::strerror(errno));
  }
}

LoopControl::~LoopControl() { close(fd_); }

void LoopControl::Wake() {
  const std::uint64_t one = 1;
  // Only fails when the counter is saturated, and then the loop is awake anyway.
  [[maybe_unused]] ssize_t written = write(fd_, &one, sizeof(one));
}

void LoopControl::Stop() {
  stop_.store(true);
  Wake();
}

void LoopControl::Clear() {
  std::uint64_t count;
  [[maybe_unused]] ssize_t got = read(fd_, &count, sizeof(count));
}

}  // namespace vqtsim
