/// @file
/// Raw CLI access for the host: its own command lines, sent unchanged.
#ifndef VQTCLI_CLI_COMMANDER_H
#define VQTCLI_CLI_COMMANDER_H

#include <string>

#include <vqtcli/export.h>
#include <vqtcli/transport.h>

/// Passes the host's own CLI lines to the device.
class VQTCLI_EXPORT CliCommander {
 public:
  /// Sends one line; the reply is read up to the prompt and dropped.
  virtual void tryToSendCliCommand(std::string command) = 0;
  /// Sends one line and returns the reply, unchanged.
  virtual std::string tryToQueryCliCommand(std::string command) = 0;
  /// Destroys the commander.
  virtual ~CliCommander();
};

/// The product layer adds nothing: raw lines are the host's business.
class VQTCLI_EXPORT VQTCliCommander : public CliCommander {
 public:
  /// Destroys the commander.
  ~VQTCliCommander() override;
};

/// Raw lines over the commander's own CLI connection. The lines go out unchecked (the transport
/// cuts them at a NUL); what the device does with them is the host's responsibility.
class VQTCLI_EXPORT VQTCliCliCommander : public VQTCliCommander {
 public:
  /// Opens the commander's connection. Throws InitialisationFailureException.
  VQTCliCliCommander();

  /// Throws what the sender throws: NotInitialisedExcpetion, or
  /// CommandFailureException("Sending command [<command>] to CLI failed", "").
  void tryToSendCliCommand(std::string command) override;
  /// Returns the reply text, owned by the caller. Throws NotInitialisedExcpetion, or
  /// CommandFailureException("Error queriing command [<command>]", "").
  std::string tryToQueryCliCommand(std::string command) override;

  /// Closes the connection.
  ~VQTCliCliCommander() override;

 protected:
  /// The commander's connection.
  VQTCliCommandSender sender;
};

#endif  // VQTCLI_CLI_COMMANDER_H
