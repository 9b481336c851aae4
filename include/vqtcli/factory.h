/// @file
/// Where a host obtains device objects without naming their concrete classes.
#ifndef VQTCLI_FACTORY_H
#define VQTCLI_FACTORY_H

#include <vqtcli/cli_commander.h>
#include <vqtcli/export.h>
#include <vqtcli/inputs.h>
#include <vqtcli/messaging.h>
#include <vqtcli/outputs.h>

/// Every getter returns a new object owned by the caller (destroy it through the returned
/// pointer; that closes its connection), or null when the CLI service cannot be reached.
class VQTCLI_EXPORT Factory {
 public:
  /// A new input reader, or null when the CLI service cannot be reached.
  virtual InputReader* getInputControl() = 0;
  /// A new output setter, or null when the CLI service cannot be reached.
  virtual OutputSetter* getOutputSetter() = 0;
  /// A new SMS sender, or null when the CLI service cannot be reached.
  virtual SMSMessageSender* getSMSMessageSender() = 0;
  /// A new e-mail sender, or null when the CLI service cannot be reached.
  virtual EmailMessageSender* getEmailMessageSender() = 0;
  /// A new raw-line commander, or null when the CLI service cannot be reached.
  virtual CliCommander* getCliCommander() = 0;
  /// A new rebooter, or null when the CLI service cannot be reached.
  virtual Rebooter* getRebooter() = 0;
  /// Destroys the factory; the objects it made stay.
  virtual ~Factory();
};

/// Builds the CLI-layer objects, each with a connection of its own, unconfigured (empty name,
/// empty message). Stateless: the objects outlive it. Only an unreachable service becomes
/// null; any other exception (std::bad_alloc) passes to the caller.
class VQTCLI_EXPORT VQTCliFactory : public Factory {
 public:
  /// A new VQTCliInputReader with the name "", or null.
  InputReader* getInputControl() override;               // a VQTCliInputReader
  /// A new VQTCliOutputSetter with the name "", or null.
  OutputSetter* getOutputSetter() override;              // a VQTCliOutputSetter
  /// A new VQTCliSMSMessageSender with an empty message, or null.
  SMSMessageSender* getSMSMessageSender() override;      // a VQTCliSMSMessageSender
  /// A new VQTCliEmailMessageSender with an empty message, or null.
  EmailMessageSender* getEmailMessageSender() override;  // a VQTCliEmailMessageSender
  /// A new VQTCliCliCommander, or null.
  CliCommander* getCliCommander() override;              // a VQTCliCliCommander
  /// A new VQTCliRebooter, or null.
  Rebooter* getRebooter() override;                      // a VQTCliRebooter
  /// Destroys the factory; the objects it made stay.
  ~VQTCliFactory() override;
};

#endif  // VQTCLI_FACTORY_H
