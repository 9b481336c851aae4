/// @file
/// The command senders: one CLI connection as an object.
#ifndef VQTCLI_TRANSPORT_H
#define VQTCLI_TRANSPORT_H

#include <string>

#include <vqtcli/exceptions.h>
#include <vqtcli/export.h>
#include <vqtcli/k7_cli.h>

namespace vqtcli {
struct LineExchange;  // the library's own use of a sender's connection
}  // namespace vqtcli

/// The socket path that a VQTCliCommandSender built now connects to: the value of the
/// environment variable VQT_CLI_SOCKET when it is set and not empty, else the device's
/// "/devices/cli_no_auth/cli.socket". Read with secure_getenv at each call, as each sender
/// reads it at its construction, so that in a set-user-ID or set-group-ID host both give the
/// device's path. New in 1.2.
VQTCLI_EXPORT std::string getCliSocketPath();

/// Whether `text` goes out inside one CLI line as it is: true when it holds no CR, LF or NUL
/// (the empty text included). A line break would end the line early and run the rest as
/// further commands; a NUL would cut the text where the socket client meets it. The rule that
/// the library's CLI layer applies to the names, recipients, subjects and modems it sends;
/// the raw commanders send a host's line unchecked, so a host judges its own lines with it.
/// New in 1.2.
VQTCLI_EXPORT bool isOneLineText(const std::string& text);

/// Remembers whether a sender's connection was established.
class VQTCLI_EXPORT CommandSender {
 public:
  /// Starts as not connected.
  CommandSender();  // connectedSuccessfully = false
  /// Marks the connection as established.
  void setConnectionSuccessfull();
  /// Marks the connection as not established.
  void setConnectionError();
  /// Whether the connection was established.
  bool isConnectedSuccessfully() const;

 protected:
  /// Whether the connection was established.
  bool connectedSuccessfully;
};

/// A sender of CLI commands.
class VQTCLI_EXPORT CliCommandSender : public CommandSender {
 public:
  /// Sends one line; the reply is read up to the prompt and dropped.
  virtual void tryToSendCliCommand(std::string command) = 0;
  /// Sends one line and returns the reply, unchanged.
  virtual std::string tryToQueryCliCommand(std::string command) = 0;
  /// Destroys the sender.
  virtual ~CliCommandSender();
};

/// A sender over its own connection to the device's CLI service at
/// "/devices/cli_no_auth/cli.socket", or at $VQT_CLI_SOCKET when that is set and not empty
/// (read with secure_getenv at construction). Every exchange waits at most 100 ms of silence.
/// A failed exchange leaves the sender usable: its next command connects anew.
/// Not copyable: it owns its handle alone. One thread at a time.
class VQTCLI_EXPORT VQTCliCommandSender : public CliCommandSender {
 public:
  /// Opens the connection. Throws InitialisationFailureException when it cannot be opened
  /// (errno is not passed on); nothing stays open then.
  VQTCliCommandSender();
  /// Not copyable: the sender owns its handle alone.
  VQTCliCommandSender(const VQTCliCommandSender&) = delete;
  /// Not assignable: the sender owns its handle alone.
  VQTCliCommandSender& operator=(const VQTCliCommandSender&) = delete;

  /// Opens a connection and stores its handle in cliHandle (null on failure), releasing any
  /// handle the sender held before. Throws InitialisationFailureException. It does not set
  /// the connected flag; the constructor does.
  void tryToInitialiseCliConnection();

  /// Sends the command (up to a NUL in it) as one line. Throws NotInitialisedExcpetion, or
  /// CommandFailureException("Sending command [<command>] to CLI failed", ""); std::bad_alloc.
  /// After a CommandFailureException errno is EMSGSIZE when the reply outgrew
  /// K7_CLI_MAX_READ_BYTES, EIO for any other broken exchange; CliFailure::kindOf
  /// (vqtcli/cli_failure.h) tells the same from the exception, whatever ran meanwhile.
  void tryToSendCliCommand(std::string command) override;

  /// Queries the command and returns the reply: the text before the prompt, or, when the prompt
  /// did not come, what arrived until the service fell silent or closed the connection (the
  /// connection is then closed, and the next command connects anew). Throws
  /// NotInitialisedExcpetion, or CommandFailureException("Error queriing command [<command>]",
  /// "") with errno as for tryToSendCliCommand; std::bad_alloc.
  std::string tryToQueryCliCommand(std::string command) override;

  /// Closes the connection and releases the handle. Throws nothing.
  ~VQTCliCommandSender() override;

 protected:
  /// The connection's handle, null when none could be opened.
  k7_cli_handle* cliHandle;

 private:
  friend struct vqtcli::LineExchange;
};

#endif  // VQTCLI_TRANSPORT_H
