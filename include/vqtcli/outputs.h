/// @file
/// Switching a named digital output, and restarting the device.
#ifndef VQTCLI_OUTPUTS_H
#define VQTCLI_OUTPUTS_H

#include <string>

#include <vqtcli/export.h>
#include <vqtcli/transport.h>

/// A wanted state word. Any text is stored; only "open", "close" and "toggle" (exactly, byte
/// for byte) are meaningful, and a word is judged only when a change line is built from it.
class VQTCLI_EXPORT OutputState {
 public:
  /// Keeps `word` as it is.
  explicit OutputState(std::string word);
  /// Replaces the stored word.
  void setOutputState(std::string word);
  /// Whether the word is "open".
  bool isOpen();
  /// Whether the word is "close".
  bool isClose();
  /// Whether the word is "toggle".
  bool isToggle();

  /// The stored word.
  std::string state;
};

/// Whether an output setter sends `name` as an output's name: not empty, and no CR, LF or NUL
/// in it (any other bytes pass, a single blank included). The names that
/// VQTOutputSetter::checkOutputName accepts; needs no connection. Whether the device has an
/// output of that name only the device can tell. New in 1.2.
VQTCLI_EXPORT bool isValidOutputName(const std::string& name);

/// Switches one named output.
class VQTCLI_EXPORT OutputSetter {
 public:
  /// A setter with the output name "".
  OutputSetter();  // output name ""
  /// A setter for the output `name`.
  explicit OutputSetter(std::string name);
  /// Replaces the output name used by the next tryToSetOutputState.
  void setOutputName(std::string name);

  /// Throws InvalidNameException when the output name is unusable.
  virtual void checkOutputName() = 0;
  /// Brings the output into `state`; success is the absence of an exception. Implementations
  /// throw InvalidNameException, InvalidOutputStateException, CommandFailureException (a
  /// refusal by the device, or a broken exchange) and NotInitialisedExcpetion.
  virtual void tryToSetOutputState(const OutputState& state) = 0;
  /// Destroys the setter.
  virtual ~OutputSetter();

 protected:
  /// The output's name.
  std::string outputName;
};

/// Adds the name check.
class VQTCLI_EXPORT VQTOutputSetter : public OutputSetter {
 public:
  /// A setter for the output `name`.
  explicit VQTOutputSetter(std::string name);
  /// Throws InvalidNameException when the output name is empty or holds CR, LF or NUL.
  void checkOutputName() override;
};

/// Switches the output over the setter's own CLI connection in three exchanges: select the
/// output by name, give the change, submit. They are not a transaction: lines already sent stay
/// sent when a later step fails.
class VQTCLI_EXPORT VQTCliOutputSetter : public VQTOutputSetter {
 public:
  /// Open the setter's connection. Throw InitialisationFailureException.
  VQTCliOutputSetter();  // output name ""
  /// Opens the connection as the default constructor does, for the output `name`.
  explicit VQTCliOutputSetter(std::string name);

  /// Runs the three steps below in order; the first exception ends it. Does not call
  /// checkOutputName: the empty name is sent as it is. A bad state word is found in step 2,
  /// so the name line has been exchanged by then.
  void tryToSetOutputState(const OutputState& state) override;

  /// Step 1: queries "help.debug.output.output=" + name (`state` is not looked at). Throws
  /// InvalidNameException, before sending, when the name holds CR, LF or NUL;
  /// CommandFailureException("Sending Outputname returned error(<reply>)", `line`) when the
  /// reply is not empty; and the sender's exceptions.
  void sendOutputNameCommand(const OutputState& state);
  /// Step 2: sends the change line; its reply is not examined. Throws
  /// InvalidOutputStateException (nothing sent) and the sender's exceptions.
  void sendChangeCommand(const OutputState& state);
  /// Step 3: queries "help.debug.output.submit". Throws
  /// CommandFailureException("Sending Submit returned error(<reply>)", "help.debug.output.submit")
  /// when the reply is not empty, and the sender's exceptions.
  void sendSubmitCommand();
  /// Returns "help.debug.output.change=" + "open", "close" or "toggle". Throws
  /// InvalidOutputStateException for any other word.
  std::string getOutputChangeCliCommand(OutputState state);

  /// Closes the connection.
  ~VQTCliOutputSetter() override;

 protected:
  /// The connection.
  VQTCliCommandSender sender;
};

/// Restarts the device.
class VQTCLI_EXPORT Rebooter {
 public:
  /// Asks the device to restart; success is the absence of an exception. Implementations throw
  /// the transport's NotInitialisedExcpetion and CommandFailureException.
  virtual void tryToReboot() = 0;
  /// Destroys the rebooter.
  virtual ~Rebooter();
};

/// The product layer adds nothing.
class VQTCLI_EXPORT VQTRebooter : public Rebooter {
 public:
  /// Destroys the rebooter.
  ~VQTRebooter() override;
};

/// Sends the reset line over the rebooter's own CLI connection. It does not wait for, or
/// confirm, the restart.
class VQTCLI_EXPORT VQTCliRebooter : public VQTRebooter {
 public:
  /// Opens the rebooter's connection. Throws InitialisationFailureException.
  VQTCliRebooter();
  /// Sends "administration.reset.reset"; the reply is ignored. Throws the sender's exceptions
  /// (NotInitialisedExcpetion, CommandFailureException).
  void tryToReboot() override;
  /// Closes the connection.
  ~VQTCliRebooter() override;

 protected:
  /// The connection.
  VQTCliCommandSender sender;
};

#endif  // VQTCLI_OUTPUTS_H
