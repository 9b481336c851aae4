// Where a host obtains device objects without naming their concrete classes.
#ifndef VQTCLI_FACTORY_H
#define VQTCLI_FACTORY_H

#include <vqtcli/cli_commander.h>
#include <vqtcli/export.h>
#include <vqtcli/inputs.h>
#include <vqtcli/messaging.h>
#include <vqtcli/outputs.h>

// Every getter returns a new object owned by the caller (destroy it through the returned
// pointer; that closes its connection), or null when the CLI service cannot be reached.
class VQTCLI_EXPORT Factory {
 public:
  virtual InputReader* getInputControl() = 0;
  virtual OutputSetter* getOutputSetter() = 0;
  virtual SMSMessageSender* getSMSMessageSender() = 0;
  virtual EmailMessageSender* getEmailMessageSender() = 0;
  virtual CliCommander* getCliCommander() = 0;
  virtual Rebooter* getRebooter() = 0;
  virtual ~Factory();
};

// Builds the CLI-layer objects, each with a connection of its own, unconfigured (empty name,
// empty message). Stateless: the objects outlive it. Only an unreachable service becomes
// null; any other exception (std::bad_alloc) passes to the caller.
class VQTCLI_EXPORT VQTCliFactory : public Factory {
 public:
  InputReader* getInputControl() override;               // a VQTCliInputReader
  OutputSetter* getOutputSetter() override;              // a VQTCliOutputSetter
  SMSMessageSender* getSMSMessageSender() override;      // a VQTCliSMSMessageSender
  EmailMessageSender* getEmailMessageSender() override;  // a VQTCliEmailMessageSender
  CliCommander* getCliCommander() override;              // a VQTCliCliCommander
  Rebooter* getRebooter() override;                      // a VQTCliRebooter
  ~VQTCliFactory() override;
};

#endif  // VQTCLI_FACTORY_H
