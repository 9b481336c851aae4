// VQTCliCommandSender against the stand-in service: construction, the exceptions and their
// texts, reconnects, and the socket path override.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/k7_cli.h>
#include <vqtcli/transport.h>

#include "sim/test_service.h"
#include "tests/support/open_fds.h"

namespace {

using vqtcli_test::CountOpenFds;
using vqtsim::Faults;
using vqtsim::ScopedSocketPath;
using vqtsim::TestService;
using Lines = std::vector<std::string>;

static_assert(!std::is_copy_constructible_v<VQTCliCommandSender>, "one owner per handle");
static_assert(!std::is_copy_assignable_v<VQTCliCommandSender>, "one owner per handle");
// DestructionClosesTheConnection deletes a sender through a CliCommandSender pointer, which is
// defined behaviour only while this destructor stays virtual.
static_assert(std::has_virtual_destructor_v<CliCommandSender>);

class CommandSenderTest : public ::testing::Test {
 protected:
  // Members are built in this order, so path() is ready when env_ takes it, and they are destroyed
  // in reverse, so the override goes before the service. Swapping them would read the path of a
  // service not yet built.
  TestService service_;
  ScopedSocketPath env_{service_.path()};
};

TEST_F(CommandSenderTest, ConstructionConnectsAndQueriesReturnTheReplyUnchanged) {
  service_.SetReply("status", " padded reply\n");
  service_.SetReply("accepted", "");
  service_.SetReply("no prompt here", "partial");
  VQTCliCommandSender sender;
  EXPECT_TRUE(sender.isConnectedSuccessfully());
  EXPECT_EQ(sender.tryToQueryCliCommand("status"), " padded reply\n");
  EXPECT_EQ(sender.tryToQueryCliCommand("accepted"), "");
  sender.tryToSendCliCommand("status");
  // The fault is switched on after the sender exists, so construction's own exchange is still
  // answered normally. A reply that no prompt follows is then returned as it stands, not reported
  // as a failure.
  Faults no_prompt;
  no_prompt.no_prompt = true;
  service_.SetFaults(no_prompt);
  EXPECT_EQ(sender.tryToQueryCliCommand("no prompt here"), "partial");
  // The leading empty line is the one construction sends to obtain a prompt. "status" appears
  // twice, once from the query and once from the send, and all five lines sit on the first
  // connection.
  EXPECT_EQ(service_.Lines(1), (Lines{"", "status", "accepted", "status", "no prompt here"}));
}

// Replies from empty to past a megabyte, letters scattered through them, come back unchanged.
TEST_F(CommandSenderTest, QueryReturnsTheReplyWholeWhateverItsSize) {
  const auto text_of = [](std::size_t len) {
    std::string text(len, 'x');
    // Since 997 % 26 is 9, the marks run a, j, s, b and so on, so a lost or shifted stretch shows
    // up as a wrong letter, not only as a wrong length.
    for (std::size_t i = 0; i < len; i += 997) text[i] = static_cast<char>('a' + i % 26);
    return text;
  };
  // The largest size has to stay below K7_CLI_MAX_READ_BYTES, or the exchange would fail as it
  // does for the flooded command.
  const std::size_t sizes[] = {0, 15, 2048, 65537, 1024 * 1024 + 1};
  for (std::size_t len : sizes) service_.SetReply("size " + std::to_string(len), text_of(len));
  VQTCliCommandSender sender;
  for (std::size_t len : sizes) {
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two megabyte strings; the length
    // is enough to identify the case.
    EXPECT_TRUE(sender.tryToQueryCliCommand("size " + std::to_string(len)) == text_of(len))
        << "length " << len;
  }
}

TEST_F(CommandSenderTest, CommandWithANulGoesOutOnlyUpToIt) {
  VQTCliCommandSender sender;
  // The explicit length, 7 + 1 + 6 = 14, keeps the NUL and what follows it in the string. Without
  // it the constructor would stop at the NUL and the test would prove nothing.
  sender.tryToSendCliCommand(std::string("visible\0hidden", 14));
  sender.tryToQueryCliCommand(std::string("q\0x", 3));
  EXPECT_EQ(service_.Commands(), (Lines{"visible", "q"}));
}

TEST_F(CommandSenderTest, FailuresNameTheCommandUnchangedAndTheNextCommandReconnects) {
  service_.SetReply("again", "back");
  // Brackets and a trailing space would reveal any trimming or escaping of the command in the
  // exception text.
  const std::string odd = "a [strange] command ";
  // Its reply outgrows what a read may take in: the exchange fails and closes the connection.
  Faults flood;
  // One byte over the limit is enough to fail the read, and flood_line confines the fault to this
  // command, so "again" is answered normally.
  flood.flood_bytes = K7_CLI_MAX_READ_BYTES + 1;
  flood.flood_line = odd;
  service_.SetFaults(flood);
  VQTCliCommandSender sender;
  try {
    sender.tryToQueryCliCommand(odd);
    ADD_FAILURE() << "query did not throw";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(errno, EMSGSIZE) << "the host learns why";
    EXPECT_EQ(e.message, "Error queriing command [" + odd + "]");
    // The command travels inside the message; the exception's separate command field stays empty.
    EXPECT_EQ(e.command, "");
  }
  EXPECT_EQ(sender.tryToQueryCliCommand("again"), "back");
  try {
    sender.tryToSendCliCommand(odd);
    ADD_FAILURE() << "send did not throw";
  } catch (const CommandFailureException& e) {
    // A send fails on an oversized reply too, which shows that it reads the reply instead of
    // leaving it in the socket.
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(e.message, "Sending command [" + odd + "] to CLI failed");
    EXPECT_EQ(e.command, "");
  }
  EXPECT_EQ(sender.tryToQueryCliCommand("again"), "back");
  EXPECT_TRUE(sender.isConnectedSuccessfully()) << "the flag does not follow reconnects";
  // One connection comes from construction, one from the query after the failed query, and one
  // from the query after the failed send.
  EXPECT_EQ(service_.ConnectionCount(), 3);
}

TEST_F(CommandSenderTest, ServiceWithoutAPromptFailsTheConstruction) {
  Faults unanswered;
  unanswered.unanswered_empty_line = true;
  service_.SetFaults(unanswered);
  // The baseline already includes the service's own descriptors. Both ends of a connection count
  // in this process, so the service's end must be gone before the counts are compared.
  const int fds_before = CountOpenFds();
  EXPECT_THROW(VQTCliCommandSender(), InitialisationFailureException);
  EXPECT_TRUE(service_.WaitForOpenConnections(0));
  EXPECT_EQ(CountOpenFds(), fds_before);
}

TEST_F(CommandSenderTest, SenderWithoutEstablishedConnectionRefusesCommands) {
  VQTCliCommandSender sender;
  // The connection itself is up, so the refusals below come from the sender's state and not from
  // the socket.
  sender.setConnectionError();
  EXPECT_THROW(sender.tryToSendCliCommand("x"), NotInitialisedExcpetion);
  EXPECT_THROW(sender.tryToQueryCliCommand("x"), NotInitialisedExcpetion);
  EXPECT_EQ(service_.Commands(), Lines{});
}

TEST_F(CommandSenderTest, DestructionClosesTheConnection) {
  const int fds_before = CountOpenFds();
  {
    CliCommandSender* sender = new VQTCliCommandSender();
    EXPECT_EQ(service_.OpenConnectionCount(), 1);
    delete sender;
  }
  // The service runs in this process: its end of the connection closes once it has seen ours.
  EXPECT_TRUE(service_.WaitForOpenConnections(0));
  EXPECT_EQ(CountOpenFds(), fds_before);
}

TEST(CommandSenderConstructionTest, UnreachableServiceThrowsAndLeavesNothingOpen) {
  // mkdtemp writes the generated name into its argument, so this has to be a modifiable array.
  char dir_template[] = "/tmp/senderXXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string plain_file = dir + "/not-a-socket";
  // The descriptor is closed at once, so it is not part of the baseline taken next.
  close(open(plain_file.c_str(), O_CREAT | O_WRONLY, 0600));
  const int fds_before = CountOpenFds();
  for (const std::string& path : {dir + "/absent", plain_file}) {
    ScopedSocketPath env(path);
    EXPECT_THROW(VQTCliCommandSender(), InitialisationFailureException) << path;
    EXPECT_EQ(CountOpenFds(), fds_before) << path;
  }
  // rmdir removes only an empty directory, so the file has to go first.
  unlink(plain_file.c_str());
  rmdir(dir.c_str());
}

TEST(CommandSenderConstructionTest, EmptyOverrideMeansTheDevicePath) {
  // Where the device socket exists, construction could succeed, and the expected exception would
  // not come.
  if (access("/devices/cli_no_auth/cli.socket", F_OK) == 0) GTEST_SKIP() << "on a device";
  TestService service;
  ScopedSocketPath env("");
  EXPECT_THROW(VQTCliCommandSender(), InitialisationFailureException);
  // A service is running, yet it sees no connection: the empty override did not lead the sender to
  // it.
  EXPECT_EQ(service.ConnectionCount(), 0);
}

}  // namespace
