// Initialising, connecting and releasing handles where no working service is needed: the
// argument checks, paths where nothing (or nothing useful) listens, and the handle's states.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <vqtcli/k7_cli.h>

#include "cli/k7_cli_handle.h"
#include "tests/support/bound_socket.h"
#include "tests/support/full_listen_queue.h"
#include "tests/support/hand_made_handle.h"
#include "tests/support/open_fds.h"
#include "tests/support/scratch_dir.h"

namespace {

using vqttest::HandMadeHandle;
using vqttest::OpenDescriptorCount;
using vqttest::ScratchDir;

// A record made by hand, as the library makes one, for the building-block functions.
k7_cli_handle* ClosedHandle(const std::string& path, int timeout_ms) {
  // Descriptor -1 is the closed state, which lets a test call k7_cli_open or k7_cli_read_prompt
  // directly, without k7_cli_initialise.
  return HandMadeHandle(-1, nullptr, timeout_ms, path);
}

TEST(K7CliInitialiseTest, RefusedArgumentsCreateNothing) {
  ScratchDir dir;
  const std::string absent = dir.File("absent.socket");
  // 5 + 102 = 107 bytes, which with the closing NUL fill the 108 bytes of sun_path on Linux.
  const std::string longest_fitting = "/tmp/" + std::string(102, 'p');  // 107 bytes
  const std::string too_long = longest_fitting + "q";                   // 108 bytes
  // The cases fix the order of the checks: a zero timeout gives EINVAL even though the path is
  // absent too. A timeout of -5 gets as far as ENODEV, so negative values are not refused as
  // arguments.
  struct Case {
    const char* path;
    int timeout_ms;
    int expected_errno;
  } cases[] = {
      {nullptr, 100, EINVAL},
      {absent.c_str(), 0, EINVAL},
      {nullptr, 0, EINVAL},
      {too_long.c_str(), 100, ENAMETOOLONG},  // before the existence test
      {longest_fitting.c_str(), 100, ENODEV},
      {absent.c_str(), 100, ENODEV},
      {absent.c_str(), -5, ENODEV},
  };
  const int fds_before = OpenDescriptorCount();
  for (const Case& c : cases) {
    // Clearing errno ensures that the value checked below was set by this call and not by an
    // earlier case.
    errno = 0;
    EXPECT_EQ(k7_cli_initialise(c.path, c.timeout_ms), nullptr);
    EXPECT_EQ(errno, c.expected_errno) << (c.path ? c.path : "(null)") << " " << c.timeout_ms;
  }
  EXPECT_EQ(OpenDescriptorCount(), fds_before);
}

TEST(K7CliInitialiseTest, PathThatAcceptsNoConnectionFailsWithEioAndLeavesNothing) {
  ScratchDir dir;
  const std::string plain_file = dir.File("plain");
  close(open(plain_file.c_str(), O_CREAT | O_WRONLY, 0600));
  const std::string not_listening = dir.File("bound.socket");
  const int bound = vqttest::BoundSocket(not_listening);
  ASSERT_GE(bound, 0);

  // Taken while the bound socket is open, so that socket must not be closed until the counts have
  // been compared.
  const int fds_before = OpenDescriptorCount();
  for (const std::string& path : {plain_file, not_listening}) {
    errno = 0;
    EXPECT_EQ(k7_cli_initialise(path.c_str(), 100), nullptr) << path;
    // Both paths exist and so pass the existence test, which would give ENODEV; the failure comes
    // later, at connecting, and is reported as EIO.
    EXPECT_EQ(errno, EIO) << path;
  }
  EXPECT_EQ(OpenDescriptorCount(), fds_before);
  close(bound);
}

TEST(K7CliOpenTest, ConnectToAFullListenQueueIsBoundedByTheTimeout) {
  // A service that never accepts, its queue full: further connects would wait for it forever.
  vqttest::FullListenQueue queue;
  // These two checks guard the precondition: with room left in the queue, the connect would
  // succeed at once and the timeout would go untested.
  ASSERT_GT(queue.filled(), 0);
  ASSERT_LT(queue.filled(), 4) << "the queue never filled";

  k7_cli_handle* handle = ClosedHandle(queue.path(), 50);
  const int fds_before = OpenDescriptorCount();
  errno = 0;
  EXPECT_EQ(k7_cli_open(handle), 0);
  // Called directly, k7_cli_open shows the timeout as EAGAIN. For the same queue
  // k7_cli_initialise, below, reports EIO.
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(handle->fd, -1);
  EXPECT_EQ(OpenDescriptorCount(), fds_before);
  k7_cli_shutdown(&handle);

  errno = 0;
  EXPECT_EQ(k7_cli_initialise(queue.path().c_str(), 50), nullptr);
  EXPECT_EQ(errno, EIO);
}

TEST(K7CliHandleStateTest, OpenOnAnOpenHandleChangesNothing) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The handle takes over pair[0], which k7_cli_shutdown closes, so the test itself closes only
  // pair[1].
  k7_cli_handle* handle = HandMadeHandle(pair[0], nullptr);
  const int fds_before = OpenDescriptorCount();
  errno = 0;
  EXPECT_EQ(k7_cli_open(handle), 0);
  // Opening again is refused with EISCONN, and the unchanged descriptor and count show that the
  // existing connection was neither replaced nor duplicated.
  EXPECT_EQ(errno, EISCONN);
  EXPECT_EQ(handle->fd, pair[0]);
  EXPECT_EQ(OpenDescriptorCount(), fds_before);
  k7_cli_shutdown(&handle);
  EXPECT_EQ(fcntl(pair[0], F_GETFD), -1) << "shutdown closes the handle's descriptor";
  close(pair[1]);
}

TEST(K7CliHandleStateTest, ClosedHandleRefusesPromptAndCloseLeavesErrnoAlone) {
  k7_cli_handle* handle = ClosedHandle("/nonexistent", 100);
  errno = 0;
  EXPECT_EQ(k7_cli_read_prompt(handle), 0);
  EXPECT_EQ(errno, EBADF);
  // Reading a prompt does not open a closed handle by itself; it fails with EBADF.
  EXPECT_EQ(handle->fd, -1);

  // ENOTTY serves as a marker: closing a closed handle returns -1, yet the marker must survive, so
  // callers can still read the errno of an earlier failure.
  errno = ENOTTY;
  EXPECT_EQ(k7_cli_close(handle), -1);
  EXPECT_EQ(errno, ENOTTY);
  k7_cli_shutdown(&handle);
  EXPECT_EQ(handle, nullptr);
}

TEST(K7CliReleaseTest, ShutdownAndSafefreeAcceptNullAndNullTheirPointer) {
  // Two different nulls are accepted: no pointer to a handle at all, and a pointer whose handle is
  // null.
  k7_cli_shutdown(nullptr);
  k7_cli_handle* none = nullptr;
  k7_cli_shutdown(&none);
  EXPECT_EQ(none, nullptr);

  safefree(nullptr);
  void* memory = std::malloc(16);
  // The argument is the address of the pointer, not the memory itself. That lets safefree null it,
  // which makes the second call harmless where a second free would not be.
  safefree(&memory);
  EXPECT_EQ(memory, nullptr);
  safefree(&memory);
  EXPECT_EQ(memory, nullptr);
}

TEST(K7CliArgumentTest, QueryAndSendRefuseNullArgumentsWithoutSending) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  k7_cli_handle* handle = HandMadeHandle(pair[0], nullptr);
  char* reply = nullptr;
  // The calls run while the array is being initialised, before any result is checked. errno then
  // reflects no particular case, so one call is repeated below to check it.
  struct Case {
    int result;
    const char* what;
  } cases[] = {
      {k7_cli_query(nullptr, "x", &reply, 0), "query without handle"},
      {k7_cli_query(handle, nullptr, &reply, 0), "query without command"},
      {k7_cli_query(handle, "x", nullptr, 0), "query without place"},
      {k7_cli_send(nullptr, "x"), "send without handle"},
      {k7_cli_send(handle, nullptr), "send without command"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.what;
  errno = 0;
  EXPECT_EQ(k7_cli_query(handle, "x", nullptr, 0), 0);
  EXPECT_EQ(errno, EINVAL);
  char byte;
  // A result of 0 would mean the handle's end had been closed, so -1 shows both that no byte was
  // sent and that the connection is still up.
  EXPECT_EQ(recv(pair[1], &byte, 1, MSG_DONTWAIT), -1) << "nothing was sent";
  EXPECT_EQ(handle->fd, pair[0]) << "the handle stays open";
  k7_cli_shutdown(&handle);
  close(pair[1]);
}

}  // namespace
