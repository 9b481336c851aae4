// The line protocol of the stand-in service: greeting, prompt, answers, the record it keeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/sim/raw_client.h"
#include "tests/support/test_service.h"

namespace {

using ::testing::ElementsAre;
using vqttest::Event;
using vqttest::RawClient;

// It ends in a line feed and the prompt begins with one, so a client sees an empty line between
// the two.
const std::string kGreeting = "Device CLI ready.\n";
const std::string kPrompt = "\ncli> ";

// Compares three fields of an event. Connects and disconnects are matched with an empty line.
MATCHER_P3(IsEvent, kind, connection, line, "") {
  return arg.kind == kind && arg.connection == connection && arg.line == line;
}

TEST(LineProtocol, GreetsAnswersEachLineAndRecordsTheConnection) {
  vqttest::TestService service;
  {
    RawClient client(service.path());
    EXPECT_EQ(client.ReadUntil(kPrompt), kGreeting + kPrompt);
    EXPECT_EQ(client.Exchange(""), "");
    EXPECT_EQ(client.Exchange("no.such.command"), "Error: unknown command: no.such.command");
  }
  // The client's end of the connection closes with the block above; waiting here lets the service
  // notice it, so that the disconnect is among the events read next.
  ASSERT_TRUE(service.WaitForOpenConnections(0));
  EXPECT_THAT(service.Events(),
              ElementsAre(IsEvent(Event::Kind::kConnect, 1, ""), IsEvent(Event::Kind::kLine, 1, ""),
                          IsEvent(Event::Kind::kLine, 1, "no.such.command"),
                          IsEvent(Event::Kind::kDisconnect, 1, "")));
  // The empty line is recorded as an event but is not counted as a command.
  EXPECT_EQ(service.Commands(), std::vector<std::string>{"no.such.command"});
  EXPECT_EQ(service.ConnectionCount(), 1);
}

TEST(LineProtocol, AnswersLinesOfOneWriteInOrderAndKeepsEveryByte) {
  vqttest::TestService service;
  // The lengths keep the NULs in both strings. The carriage return in the middle shows that a line
  // ends at the line feed alone.
  const std::string odd_line("a\0b\rc", 5);
  const std::string odd_reply("one\0two", 7);
  service.SetReply(odd_line, odd_reply);
  RawClient client(service.path());
  client.ReadUntil(kPrompt);
  client.Send(odd_line + "\n\nx\n");
  // Reading up to the bare prompt would stop after the first answer; "x" before it occurs first in
  // the last one. The two prompts in a row are the empty line's answer.
  EXPECT_EQ(client.ReadUntil("x" + kPrompt),
            odd_reply + kPrompt + kPrompt + "Error: unknown command: x" + kPrompt);
  EXPECT_THAT(service.Lines(1), ElementsAre(odd_line, "", "x"));
}

TEST(LineProtocol, FixedRepliesOverrideTheDevice) {
  vqtsim::ServiceOptions options;
  options.device.cards[1] = "K7SER";
  options.replies["status.device_info.slot[1].board_type"] = "K7LTE";
  vqttest::TestService service(options);
  RawClient client(service.path());
  client.ReadUntil(kPrompt);
  EXPECT_EQ(client.Exchange("status.device_info.slot[1].board_type"), "K7LTE");
  // An empty reply counts as a reply: the answer is empty and does not fall back to the device's
  // card.
  service.SetReply("status.device_info.slot[1].board_type", "");
  EXPECT_EQ(client.Exchange("status.device_info.slot[1].board_type"), "");
}

TEST(LineProtocol, ServesHundredsOfConnectionsAtOnce) {
  constexpr int kClients = 300;
  vqttest::TestService service;
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<RawClient>(service.path()));
  }
  // The lines go out after the last client has connected, so the connections are open together.
  // The command's own answer is empty, which leaves two prompts in a row after the greeting.
  for (int i = 0; i < kClients; ++i) clients[i]->Send("sim.card " + std::to_string(i) + "\n");
  for (auto& client : clients) {
    EXPECT_EQ(client->ReadUntil(kPrompt + kPrompt), kGreeting + kPrompt + kPrompt);
  }
  EXPECT_EQ(service.OpenConnectionCount(), kClients);
  // Connections are numbered from 1 in the order they were made, so number 300 is the last client,
  // which sent "sim.card 299".
  EXPECT_EQ(service.Lines(kClients),
            std::vector<std::string>{"sim.card " + std::to_string(kClients - 1)});
  clients.clear();
  EXPECT_TRUE(service.WaitForOpenConnections(0));
}

// A client that writes many lines and goes without reading their answers: the service can no
// longer write to it, but still reads and records every line it sent.
TEST(LineProtocol, RecordsEveryLineOfAClientThatWentAway) {
  constexpr int kLines = 20000;  // more than one round of reads takes in
  vqttest::TestService service;
  std::string lines;
  for (int i = 0; i < kLines; ++i) lines += "sim.resets\n";
  {
    RawClient client(service.path());
    client.Send(lines);
  }
  // The count falls to zero when the service has let go of the connection, so the lines are
  // counted after its reading has ended.
  ASSERT_TRUE(service.WaitForOpenConnections(0));
  EXPECT_EQ(service.Lines().size(), static_cast<std::size_t>(kLines));
}

}  // namespace
