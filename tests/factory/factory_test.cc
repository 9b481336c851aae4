// The factory: fresh objects with connections of their own, null when the service is out of
// reach, and objects that outlive the factory.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/factory.h>

#include "tests/support/open_fds.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/service_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Every getter gives null and leaves no descriptor open, both with nothing at the socket path
// and with something there that accepts no connection (a plain file).
TEST(FactoryUnreachableTest, EveryGetterReturnsNullAndLeavesNothingOpen) {
  vqttest::ScratchDir folder;
  const std::string missing = folder.File("missing.socket");
  const std::string plain_file = folder.File("plain.socket");
  // The file is created only to occupy the path; it is closed before the descriptors are counted,
  // so it plays no part in the comparison.
  const int file = open(plain_file.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(file, 0);
  close(file);

  for (const std::string& path : {missing, plain_file}) {
    vqttest::SocketPathOverride socket(path);
    // Counted before the factory exists, so the comparison at the end covers the factory itself as
    // well as the six failed getters.
    const int fds_before = vqttest::OpenDescriptorCount();
    VQTCliFactory factory;
    EXPECT_EQ(factory.getInputControl(), nullptr) << path;
    EXPECT_EQ(factory.getOutputSetter(), nullptr) << path;
    EXPECT_EQ(factory.getSMSMessageSender(), nullptr) << path;
    EXPECT_EQ(factory.getEmailMessageSender(), nullptr) << path;
    EXPECT_EQ(factory.getCliCommander(), nullptr) << path;
    EXPECT_EQ(factory.getRebooter(), nullptr) << path;
    EXPECT_EQ(vqttest::OpenDescriptorCount(), fds_before) << path;
  }
}

class FactoryTest : public vqttest::ServiceFixture {};

// Takes one object of each kind, destroys the factory, and then uses every object. The service's
// record of lines per connection shows that each object spoke on its own connection.
TEST_F(FactoryTest, ObjectsHaveOwnConnectionsAndOutliveTheFactory) {
  service().SetReply("status.device_info.slot[1].board_type", "K7SER");
  service().SetReply("status.sio1.input_2", "low");
  // An empty reply accepts the command. A text in its place is a refusal, as in
  // FreshOutputSetterSendsTheEmptyName.
  service().SetReply("help.debug.output.output=lamp", "");
  service().SetReply("help.debug.output.submit", "");
  service().SetReply("version", "1.2.3");

  // Connections are numbered from here, so the checks below hold however many the service had
  // already counted.
  const int base = service().ConnectionCount();
  auto factory = std::make_unique<VQTCliFactory>();
  std::unique_ptr<InputReader> reader(factory->getInputControl());
  std::unique_ptr<OutputSetter> setter(factory->getOutputSetter());
  std::unique_ptr<SMSMessageSender> sms(factory->getSMSMessageSender());
  std::unique_ptr<EmailMessageSender> email(factory->getEmailMessageSender());
  std::unique_ptr<CliCommander> commander(factory->getCliCommander());
  std::unique_ptr<Rebooter> rebooter(factory->getRebooter());
  // Everything below runs without the factory: an object that still leaned on it would fail here.
  factory.reset();
  ASSERT_TRUE(reader && setter && sms && email && commander && rebooter);
  EXPECT_EQ(service().OpenConnectionCount(), 6);

  // Fresh objects start unconfigured: the empty input name is refused without traffic, an
  // empty recipient list too.
  EXPECT_THROW(reader->tryToReadInputState(), InvalidNameException);
  EXPECT_THROW(sms->tryToSendSMSMessage(), InvalidRecipientException);
  EXPECT_THROW(email->tryToSendEmailMessage(), InvalidRecipientException);
  // The empty line that each of the six connects sent is not counted as a command.
  EXPECT_EQ(service().Commands(), Lines{});

  // The name 1.2 is slot 1, input 2. The reader asks for the board type of slot[1], gets K7SER,
  // and from that reads status.sio1.input_2.
  reader->setInputName("1.2");
  EXPECT_EQ(reader->tryToReadInputState(), "low");
  setter->setOutputName("lamp");
  setter->tryToSetOutputState(OutputState("open"));
  sms->setSMSMessage(SMSMessage("s", "", ""));
  sms->tryToSendSMSMessage();
  email->setMessage(EmailMessage("e", "", ""));
  email->tryToSendEmailMessage();
  EXPECT_EQ(commander->tryToQueryCliCommand("version"), "1.2.3");
  rebooter->tryToReboot();

  // The six connections were opened in getter order; the seventh was the reader's lookup.
  EXPECT_EQ(service().Lines(base + 1), (Lines{"", "status.sio1.input_2"}));
  // One state change takes three commands in this order: name the output, give the new state,
  // submit.
  EXPECT_EQ(service().Lines(base + 2),
            (Lines{"", "help.debug.output.output=lamp", "help.debug.output.change=open",
                   "help.debug.output.submit"}));
  // Index 0 is the empty line of the connect, so index 1 is the first command: the recipient,
  // taken from the message's first argument.
  EXPECT_EQ(service().Lines(base + 3).at(1), "help.debug.sms.recipient=s");
  EXPECT_EQ(service().Lines(base + 4).at(1), "help.debug.email.recipient=e");
  EXPECT_EQ(service().Lines(base + 5), (Lines{"", "version"}));
  EXPECT_EQ(service().Lines(base + 6), (Lines{"", "administration.reset.reset"}));
  // The board type was asked on a connection of its own, so the reader's first connection carries
  // only the input query.
  EXPECT_EQ(service().Lines(base + 7), (Lines{"", "status.device_info.slot[1].board_type"}));
}

TEST_F(FactoryTest, TwoCallsGiveTwoObjectsAndDestroyingOneLeavesTheOther) {
  service().SetReply("ping", "pong");
  VQTCliFactory factory;
  // The caller owns what a getter returns, and here deletes it by hand to choose the moment each
  // connection closes.
  CliCommander* first = factory.getCliCommander();
  CliCommander* second = factory.getCliCommander();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  delete first;
  // The service notices a closed connection only some time after the delete, so the count is
  // waited for rather than read at once.
  EXPECT_TRUE(service().WaitForOpenConnections(1));
  EXPECT_EQ(second->tryToQueryCliCommand("ping"), "pong");
  delete second;
  EXPECT_TRUE(service().WaitForOpenConnections(0));
}

// Unlike the reader, which refuses an empty input name without traffic, the setter sends the empty
// name and leaves the refusal to the service.
TEST_F(FactoryTest, FreshOutputSetterSendsTheEmptyName) {
  service().SetReply("help.debug.output.output=", "No output selected");
  VQTCliFactory factory;
  std::unique_ptr<OutputSetter> setter(factory.getOutputSetter());
  ASSERT_NE(setter, nullptr);
  // A try block instead of EXPECT_THROW, because the command carried by the exception is checked
  // too.
  try {
    setter->tryToSetOutputState(OutputState("open"));
    FAIL() << "the empty name was accepted";
  } catch (const CommandFailureException& e) {
    // The refused command is the first of the three, the one that names the output.
    EXPECT_EQ(e.command, "help.debug.output.output=");
  }
  // The explicit check does refuse the empty name, with the exception for a bad name rather than
  // the one for a failed command.
  EXPECT_THROW(setter->checkOutputName(), InvalidNameException);
}

}  // namespace
