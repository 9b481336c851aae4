// The device's command lines as a client meets them over the socket: messages written in one
// go, and a reset that takes the service away for a while.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "tests/sim/raw_client.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_service.h"
#include "tests/support/wait_for.h"

namespace {

using vqttest::RawClient;

// Runs a service and talks to it through its socket as a client would. One test sends a whole
// message body in a single write, then compares the prompts, the outbox in the model and the
// record in the outbox file. The other resets the service and follows it from closed connections
// through refused ones until it accepts again. Clients first read up to the greeting's prompt, so
// that later reads hold only answers, and WithDevice reaches the model behind the running service.
const std::string kPrompt = "\ncli> ";

struct MessageCase {
  const char* kind;
  const char* prefix;
  const char* second_line;  // subject or modem
  const char* begin;
  const char* end;
  const char* record;  // the message's line in the outbox file
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.kind; }

class MessageOverSocket : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageOverSocket, BodyWrittenAtOnceGetsOnePromptForTextAndOneForEnd) {
  const MessageCase& m = GetParam();
  // Declared before the service and so destroyed after it: the folder outlasts the service that
  // writes its outbox there.
  vqttest::ScratchDir folder;
  vqtsim::ServiceOptions options;
  options.outbox_path = folder.File("outbox.jsonl");
  vqttest::TestService service(options);
  RawClient client(service.path());
  client.ReadUntil(kPrompt);

  const std::string prefix = m.prefix;
  EXPECT_EQ(client.Exchange(prefix + "recipient=r1"), "");
  EXPECT_EQ(client.Exchange(prefix + m.second_line + "X"), "");
  client.Send(prefix + "text=" + m.begin + "L1\nL2\n\nL4\n" + m.end + "\n");
  // Reading until quiet, and not just to a prompt, would also show a surplus one. The lines
  // between the markers get none.
  EXPECT_EQ(client.ReadUntilQuiet(), kPrompt + kPrompt);
  EXPECT_EQ(client.Exchange(prefix + "submit"), "");

  // Subject and modem both start empty and only one is set, so comparing both also checks that the
  // other stayed empty.
  vqtsim::OutboxMessage expected;
  expected.kind = m.kind;
  expected.recipient = "r1";
  (expected.kind == "sms" ? expected.modem : expected.subject) = "X";
  expected.body = "L1\nL2\n\nL4";
  service.WithDevice([&](vqtsim::DeviceModel& device) {
    // A failed ASSERT leaves only this lambda; the checks of the file below still run.
    ASSERT_EQ(device.Outbox().size(), 1u);
    const vqtsim::OutboxMessage& got = device.Outbox()[0];
    EXPECT_EQ(got.kind, expected.kind);
    EXPECT_EQ(got.recipient, expected.recipient);
    EXPECT_EQ(got.subject, expected.subject);
    EXPECT_EQ(got.modem, expected.modem);
    EXPECT_EQ(got.body, expected.body);
  });

  std::ifstream file(options.outbox_path);
  std::string record, extra;
  ASSERT_TRUE(std::getline(file, record));
  // One message makes one line, because the line feeds of its body are escaped in the record.
  EXPECT_FALSE(std::getline(file, extra));
  EXPECT_EQ(record, m.record);
}

INSTANTIATE_TEST_SUITE_P(
    Device, MessageOverSocket,
    ::testing::Values(
        MessageCase{"email", "help.debug.email.", "subject=", "-----BEGIN mail-----",
                    "-----END mail-----",
                    R"({"body":"L1\nL2\n\nL4","kind":"email","recipient":"r1","subject":"X"})"},
        MessageCase{"sms", "help.debug.sms.", "modem=", "-----BEGIN sms-----", "-----END sms-----",
                    R"({"body":"L1\nL2\n\nL4","kind":"sms","modem":"X","recipient":"r1"})"}),
    [](const auto& param_info) { return std::string(param_info.param.kind); });

TEST(ResetOverSocket, DropsEveryConnectionAndRefusesThemForTheDowntime) {
  vqtsim::ServiceOptions options;
  // Long enough for the checks of the closed state below to finish before the service is back.
  options.device.reset_downtime_ms = 1000;
  vqttest::TestService service(options);
  RawClient resetting(service.path());
  RawClient bystander(service.path());
  resetting.ReadUntil(kPrompt);
  bystander.ReadUntil(kPrompt);

  EXPECT_EQ(resetting.Exchange("administration.reset.reset"), "");
  EXPECT_TRUE(resetting.WaitForClose());
  EXPECT_TRUE(bystander.WaitForClose());
  EXPECT_TRUE(service.WaitForOpenConnections(0));
  EXPECT_EQ(access(service.path().c_str(), F_OK), 0);  // the path stays, as on the device
  // A socket path with nobody listening refuses the connect, whereas a missing path would give
  // ENOENT.
  EXPECT_EQ(vqttest::TryConnect(service.path()), ECONNREFUSED);

  EXPECT_TRUE(vqttest::WaitFor([&] { return vqttest::TryConnect(service.path()) == 0; }))
      << "the service never came back";
  int resets = 0;
  service.WithDevice([&](vqtsim::DeviceModel& device) { resets = device.ResetCount(); });
  // The model outlives the downtime: a fresh one would count 0.
  EXPECT_EQ(resets, 1);
}

}  // namespace
