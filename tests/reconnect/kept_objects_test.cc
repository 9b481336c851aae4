// Device objects that a host keeps while the CLI service goes away and comes back. The service
// is vqt-cli-sim in a child process, stopped (SIGTERM: it removes its socket) or killed
// (SIGKILL: the socket file stays behind, refusing connections). Meanwhile every call of every
// kept object fails at once with the exception named here, again on every call, with nothing
// left open; the factory gives null and a card lookup cannot connect. The first call after the
// service is back on the same socket heals: it connects anew and is carried out.
#include <signal.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vqtcli/vqtcli.h>

#include "tests/support/one_of_each.h"
#include "tests/support/open_fds.h"
#include "tests/support/service_process.h"
#include "tests/support/socket_path_override.h"

#ifndef VQT_CLI_SIM_PATH
#error "VQT_CLI_SIM_PATH must name vqt-cli-sim"
#endif

namespace {

using vqttest::OpenDescriptorCount;

// Every device object, kept, and one call of each one's action.
struct KeptObjects : vqttest::OneOfEach {
  explicit KeptObjects(Factory& factory) : OneOfEach(factory) {
    if (!AllBuilt()) throw std::runtime_error("the factory gave null while the service was up");
    input->setInputName("1.2");
    output->setOutputName("relay1");
    email->setMessage(EmailMessage("ops@example.com;lead@example.com", "Body", "Subject"));
    sms->setSMSMessage(SMSMessage("+4915112345678;+4915187654321", "Body", ""));
  }
};

// One kept object's call, and what it throws while the service is away: the
// InitialisationFailureException of a connection of its own (`message` empty), or the
// CommandFailureException of its kept connection, whose message names the first line.
struct Call {
  const char* name;
  std::function<void(KeptObjects&)> act;
  std::string message;
};

const std::vector<Call>& Calls() {
  static const std::vector<Call> calls = {
      // The card lookup before the status query opens a connection of its own.
      {"input read", [](KeptObjects& o) { EXPECT_EQ(o.input->tryToReadInputState(), "high"); }, ""},
      {"output switch",
       [](KeptObjects& o) { o.output->tryToSetOutputState(OutputState("toggle")); },
       "Error queriing command [help.debug.output.output=relay1]"},
      {"e-mail", [](KeptObjects& o) { o.email->tryToSendEmailMessage(); },
       "Sending command [help.debug.email.recipient=ops@example.com] to CLI failed"},
      {"SMS", [](KeptObjects& o) { o.sms->tryToSendSMSMessage(); },
       "Sending command [help.debug.sms.recipient=+4915112345678] to CLI failed"},
      {"raw query",
       [](KeptObjects& o) {
         EXPECT_EQ(o.commander->tryToQueryCliCommand("status.sio1.input_2"), "high");
       },
       "Error queriing command [status.sio1.input_2]"},
      {"raw send", [](KeptObjects& o) { o.commander->tryToSendCliCommand("sim.help"); },
       "Sending command [sim.help] to CLI failed"},
      {"reboot", [](KeptObjects& o) { o.rebooter->tryToReboot(); },
       "Sending command [administration.reset.reset] to CLI failed"},
  };
  return calls;
}

void ExpectFailsWhileAway(const Call& call, KeptObjects& objects) {
  if (call.message.empty()) {
    EXPECT_THROW(call.act(objects), InitialisationFailureException) << call.name;
    return;
  }
  try {
    call.act(objects);
    ADD_FAILURE() << call.name << " succeeded while the service was away";
  } catch (const CommandFailureException& e) {
    EXPECT_EQ(errno, EIO) << call.name;
    EXPECT_EQ(e.message, call.message) << call.name;
    EXPECT_EQ(e.command, "") << call.name << ": the exchange broke, no line was refused";
  }
}

struct Departure {
  const char* name;
  int signal;
};
void PrintTo(const Departure& departure, std::ostream* out) { *out << departure.name; }

class ReconnectKeptObjects : public ::testing::TestWithParam<Departure> {};

TEST_P(ReconnectKeptObjects, EveryCallFailsMeanwhileAndTheFirstCallAfterTheReturnHeals) {
  vqtsim::ServiceOptions device;
  device.device.cards = {{1, "K7SER"}};
  device.device.inputs = {{{1, 2}, "high"}};
  device.device.outputs = {{"relay1", "open"}};
  vqttest::ServiceProcess sim(device, VQT_CLI_SIM_PATH);
  vqttest::SocketPathOverride variable(sim.path());
  const int baseline = OpenDescriptorCount();
  VQTCliFactory factory;
  KeptObjects objects(factory);
  for (const Call& call : Calls()) EXPECT_NO_THROW(call.act(objects)) << call.name;

  sim.Kill(GetParam().signal);
  for (int round = 0; round < 2; ++round) {
    for (const Call& call : Calls()) ExpectFailsWhileAway(call, objects);
    std::unique_ptr<CliCommander> fresh(factory.getCliCommander());
    EXPECT_EQ(fresh, nullptr) << "the factory gives null while the service is away";
    CardInfoProvider cards;
    std::string type = "unchanged";
    EXPECT_THROW(cards.get_board_type(1, type), InitialisationFailureException);
    EXPECT_EQ(type, "unchanged");
    // Each broken connection is closed; only the input reader's own stays open, dead, until
    // its next status query, since the failed card lookup before it never reached it.
    EXPECT_EQ(OpenDescriptorCount(), baseline + 1) << "a failed call leaves nothing open";
  }

  sim.Start();
  for (const Call& call : Calls()) EXPECT_NO_THROW(call.act(objects)) << call.name << " healed";
  // What the restarted service saw, asked over a connection of its own.
  VQTCliCliCommander observer;
  EXPECT_EQ(observer.tryToQueryCliCommand("sim.output relay1"), "close")
      << "the restarted device's relay1, open, toggled once since";
  EXPECT_EQ(observer.tryToQueryCliCommand("sim.resets"), "1");
  const std::string outbox = observer.tryToQueryCliCommand("sim.outbox");
  for (const char* recipient :
       {"ops@example.com", "lead@example.com", "+4915112345678", "+4915187654321"}) {
    EXPECT_NE(outbox.find(std::string("\"recipient\":\"") + recipient + "\""), std::string::npos)
        << recipient << " in " << outbox;
  }
}

INSTANTIATE_TEST_SUITE_P(, ReconnectKeptObjects,
                         ::testing::Values(Departure{"Stopped", SIGTERM},
                                           Departure{"Killed", SIGKILL}),
                         [](const ::testing::TestParamInfo<Departure>& departure) {
                           return std::string(departure.param.name);
                         });

}  // namespace
