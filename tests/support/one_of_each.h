// One device object of every kind from a factory, each with its own connection, as a host gets
// them.
#ifndef VQTCLI_TESTS_SUPPORT_ONE_OF_EACH_H
#define VQTCLI_TESTS_SUPPORT_ONE_OF_EACH_H

#include <memory>

#include <vqtcli/factory.h>

namespace vqttest {

struct OneOfEach {
  OneOfEach() = default;
  // In the order of the factory's getters; a getter that gives null leaves its place empty.
  explicit OneOfEach(Factory& factory)
      : input(factory.getInputControl()),
        output(factory.getOutputSetter()),
        email(factory.getEmailMessageSender()),
        sms(factory.getSMSMessageSender()),
        commander(factory.getCliCommander()),
        rebooter(factory.getRebooter()) {}
  bool AllBuilt() const { return input && output && email && sms && commander && rebooter; }

  std::unique_ptr<InputReader> input;
  std::unique_ptr<OutputSetter> output;
  std::unique_ptr<EmailMessageSender> email;
  std::unique_ptr<SMSMessageSender> sms;
  std::unique_ptr<CliCommander> commander;
  std::unique_ptr<Rebooter> rebooter;
};

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_ONE_OF_EACH_H
