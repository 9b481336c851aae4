// Running a library call under a deadline. The library waits for each reply as long as the
// service keeps talking, so a service that trickles bytes holds a call for as long as it
// likes; a deadline that must hold whatever the service does is kept by running the call in a
// child process and ending the child when the time is up.
#ifndef VQTCLI_TOOLS_BOUNDED_RUN_H
#define VQTCLI_TOOLS_BOUNDED_RUN_H

#include <chrono>
#include <functional>
#include <optional>

namespace vqttool {

using Clock = std::chrono::steady_clock;

// Runs `work` in a child process and returns what it returned (0 to 125), or nullopt when it
// had not finished by `deadline`: the child is then killed and reaped. A child that fails in
// any other way (an exception, a signal) counts as 125. The child's status is read whatever
// SIGCHLD's inherited disposition (the default is restored first). Throws ToolError (status 1)
// when no child can be started or its status cannot be read.
std::optional<int> RunBefore(Clock::time_point deadline, const std::function<int()>& work);

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_BOUNDED_RUN_H
