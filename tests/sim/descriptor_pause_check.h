// The check that a server of the simulator (the service, the replay) out of file descriptors
// stops accepting instead of spinning on its listener, and accepts again once a connection
// closes: shared by the programs that start one, each with its own greeting.
#ifndef VQTCLI_TESTS_SIM_DESCRIPTOR_PAUSE_CHECK_H
#define VQTCLI_TESTS_SIM_DESCRIPTOR_PAUSE_CHECK_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/sim/raw_client.h"
#include "tests/support/child_process.h"

namespace vqttest {

// `server` listens on `socket` under a limit of 16 descriptors and greets each connection with
// text ending in `greeting`. 24 clients connect; those past the limit wait in the backlog.
inline void ExpectWaitsForADescriptorWithoutSpinning(const ChildProcess& server,
                                                     const std::string& socket,
                                                     const std::string& greeting) {
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 24; ++i) clients.push_back(std::make_unique<RawClient>(socket));
  // Connections are accepted in order: the first client without a greeting waits in the
  // backlog, and while it waits a spinning loop would burn the whole CPU.
  std::size_t served = 0;
  long before = 0;
  for (; served < clients.size(); ++served) {
    before = server.CpuTicks();
    if (clients[served]->ReadUntil("\ncli> ", std::chrono::milliseconds(1000)).empty()) break;
  }
  ASSERT_GT(served, 0u);
  ASSERT_LT(served, clients.size()) << "the descriptor limit did not bite";
  EXPECT_LT(server.CpuTicks() - before, sysconf(_SC_CLK_TCK) / 2);
  clients.front().reset();
  EXPECT_EQ(clients[served]->ReadUntil("\ncli> "), greeting);
}

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SIM_DESCRIPTOR_PAUSE_CHECK_H
