// Where the senders connect: the device's path, or VQT_CLI_SOCKET when it is set and not
// empty, as getCliSocketPath tells a host.
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>
#include <vqtcli/transport.h>

#include "tests/support/socket_path_override.h"
#include "tests/support/test_service.h"

namespace {

constexpr char kDevicePath[] = "/devices/cli_no_auth/cli.socket";

TEST(SocketPath, IsTheVariableWhenSetAndNotEmptyElseTheDevicesPath) {
  {
    vqttest::SocketPathOverride set("/tmp/elsewhere/cli.socket");
    EXPECT_EQ(getCliSocketPath(), "/tmp/elsewhere/cli.socket");
  }
  {
    vqttest::SocketPathOverride empty("");
    EXPECT_EQ(getCliSocketPath(), kDevicePath);
  }
  vqttest::SocketPathOverride restore("unused");
  unsetenv("VQT_CLI_SOCKET");
  EXPECT_EQ(getCliSocketPath(), kDevicePath);
}

TEST(SocketPath, IsWhereASenderBuiltNowConnects) {
  vqttest::TestService service;
  vqttest::SocketPathOverride env(service.path());
  ASSERT_EQ(getCliSocketPath(), service.path());
  VQTCliCommandSender sender;
  EXPECT_EQ(service.ConnectionCount(), 1);
}

}  // namespace
