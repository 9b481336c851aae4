// Bytes 0x80 to 0xFF are negative as a signed char (x86-64) and positive as an unsigned one
// (32-bit ARM): they pass through the socket client unchanged either way, in the command line,
// in the reply and in the prompt.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/k7_cli.h>
#include <vqtcli/transport.h>

#include "cli/k7_cli_handle.h"
#include "tests/support/hand_made_handle.h"
#include "tests/support/socket_path_override.h"
#include "tests/support/test_service.h"

namespace {

// Every byte value but NUL and, where a line must not end early, the line feed.
std::string AllBytesFrom(int first, bool with_line_feed) {
  std::string bytes;
  for (int b = first; b <= 0xFF; ++b) {
    if (b == '\n' && !with_line_feed) continue;
    bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

// The service's side of one exchange: reads one line (through its line feed), then answers.
std::string ServeOneLine(int fd, const std::string& answer) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1) {
    line.push_back(c);
    if (c == '\n') break;
  }
  EXPECT_EQ(write(fd, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  return line;
}

struct Exchange {
  std::string name;
  std::string prompt;
  std::string command;
  std::string reply;
};

// Named in test listings by its name alone.
void PrintTo(const Exchange& exchange, std::ostream* out) { *out << exchange.name; }

class HighByteTransparencyTest : public ::testing::TestWithParam<Exchange> {};

TEST_P(HighByteTransparencyTest, QueryWritesTheCommandAndReturnsTheReplyByteForByte) {
  const Exchange& exchange = GetParam();
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  k7_cli_handle* handle = vqttest::HandMadeHandle(pair[0], exchange.prompt.c_str());

  std::string received;
  std::thread service(
      [&] { received = ServeOneLine(pair[1], exchange.reply + exchange.prompt + "tail"); });
  char* reply = nullptr;
  const int result = k7_cli_query(handle, exchange.command.c_str(), &reply, 5000);
  service.join();

  EXPECT_EQ(received, exchange.command + "\n");
  ASSERT_EQ(result, 1);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(std::string(reply), exchange.reply);
  std::free(reply);
  k7_cli_shutdown(&handle);
  close(pair[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, HighByteTransparencyTest,
    ::testing::Values(
        // Every byte value in both directions.
        Exchange{"EveryByte", "\ncli> ", AllBytesFrom(1, false), AllBytesFrom(1, true)},
        // Only bytes that a signed char holds as negative numbers; 0xFF is EOF's value there.
        Exchange{"NegativeAsSignedChar", "\ncli> ", AllBytesFrom(0x80, false),
                 AllBytesFrom(0x80, false)},
        // A prompt of high bytes (UTF-8 text), and a reply that holds all but its last byte.
        Exchange{"Utf8Prompt", "\n\xE2\x86\x92 ", "status.sio1.input_2", "\xE2\x86\x92\n\xE2\x86"},
        Exchange{"PromptOfHighBytesOnly", "\xFF\xFE", "\xFF", "\xFE\xFF\xFF\xFD"}),
    [](const ::testing::TestParamInfo<Exchange>& param_info) { return param_info.param.name; });

// The same through a command sender and the stand-in service, which reads the line as the
// device's service would: the service sees the command's bytes and the sender returns the
// reply's bytes, both unchanged.
TEST(HighByteSenderTest, SenderQueriesAndSendsLinesOfHighBytesUnchanged) {
  vqttest::TestService service;
  vqttest::SocketPathOverride env(service.path());
  const std::string command = "help.debug.output.output=" + AllBytesFrom(0x80, false);
  const std::string reply = AllBytesFrom(0x80, true) + "\n";
  service.SetReply(command, reply);
  VQTCliCommandSender sender;
  EXPECT_EQ(sender.tryToQueryCliCommand(command), reply);
  sender.tryToSendCliCommand("\xFF");
  EXPECT_EQ(service.Commands(), (std::vector<std::string>{command, "\xFF"}));
}

}  // namespace
