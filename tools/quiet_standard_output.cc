#include "quiet_standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace vqttool {
namespace {

void FlushStandardOutput() {
  std::cout.flush();
  std::fflush(stdout);
}

}  // namespace

QuietStandardOutput::QuietStandardOutput() {
  // With descriptor 1 closed, /dev/null would be opened as it and stay there afterwards.
  if (fcntl(STDOUT_FILENO, F_GETFD) < 0) return;
  FlushStandardOutput();
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  saved_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_ >= 0 && dup2(null, STDOUT_FILENO) < 0) {
    close(saved_);
    saved_ = -1;
  }
  close(null);
}

QuietStandardOutput::~QuietStandardOutput() {
  if (saved_ < 0) return;
  FlushStandardOutput();
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
}

}  // namespace vqttool
