/// @file
/// Telling the library's failures apart without reading their messages. The exceptions'
/// messages are written for people and their wording is not part of the interface; a host that
/// acts on what went wrong (the service is away, the device refused a line, a reply was too
/// long) asks here, from the catch clause or with an exception_ptr taken there:
///
///   } catch (const CommandFailureException& e) {
///     if (CliFailure::kindOf() == CliFailure::Kind::kReplyTooLong) { ... }
///   }
///
/// Any exception may be asked about, so one catch (...) can tell every failure, and log it in
/// one line:
///
///   } catch (...) {
///     log(CliFailure::lineOf());  // "InitialisationFailureException: the CLI service ..."
///   }
///
/// Ask about the exception as it was thrown: the library's exceptions carry their kind from where
/// they were thrown, and a copy made by catching by value and throwing the copy loses it (the
/// copy is then kOther).
#ifndef VQTCLI_CLI_FAILURE_H
#define VQTCLI_CLI_FAILURE_H

#include <exception>
#include <string>

#include <vqtcli/export.h>

/// What a caught exception means: its kind, the device's answer it carries, one line for a log.
class VQTCLI_EXPORT CliFailure {
 public:
  /// One kind for each way the library fails. Later versions may add kinds at the end: treat a
  /// value you do not know as kOther.
  enum class Kind : int {
    /// No exception, or one the library does not raise: std::bad_alloc, a host's own.
    kOther = 0,
    /// InitialisationFailureException: a connection could not be opened.
    kUnreachable,
    /// NotInitialisedExcpetion: a command on a sender whose connection was never made.
    kNotConnected,
    /// CommandFailureException: an exchange broke (a write, a read or a reconnect failed).
    kBroken,
    /// CommandFailureException: an exchange broke because the reply outgrew
    /// K7_CLI_MAX_READ_BYTES.
    kReplyTooLong,
    /// CommandFailureException: a line of a several-line action (output switch, e-mail, SMS)
    /// got no answer ending on the prompt; nothing more was sent. `command` is the line.
    kUnanswered,
    /// CommandFailureException: the device answered an output's name or submit line with an
    /// error text (replyOf). `command` is the line.
    kRefused,
    /// CommandFailureException: a message field would break the line protocol (CR, LF or NUL in
    /// a subject or modem; a NUL or an end-marker line in a body); nothing was sent.
    kNotSent,
    /// CommandFailureException: the card in the slot is of an unknown board type (boardTypeOf).
    kUnknownCard,
    /// InvalidNameException.
    kBadName,
    /// InvalidInputStateException: an input answered neither "high" nor "low" (replyOf).
    kBadInputState,
    /// InvalidOutputStateException.
    kBadStateWord,
    /// InvalidRecipientException.
    kBadRecipient,
  };

  /// The kind of `failure`, by default the exception being handled.
  static Kind kindOf(const std::exception_ptr& failure = std::current_exception()) noexcept;

  /// The device's answer that `failure` carries: the error text of kRefused, the reply of
  /// kBadInputState, each unchanged; empty for every other kind.
  static std::string replyOf(const std::exception_ptr& failure = std::current_exception());

  /// The board type that a failure of kind kUnknownCard carries: the device's reply for the
  /// slot, unchanged (it may be empty); empty for every other kind. New in 1.2.0.
  static std::string boardTypeOf(const std::exception_ptr& failure = std::current_exception());

  /// `failure`, by default the exception being handled, as one line for a log: the class a host
  /// catches it as, then what it carries, for example
  ///
  ///   CommandFailureException: "Error queriing command [status.sio1.input_2]"
  ///   CommandFailureException: "Sending Submit returned error(Error: locked)" (command:
  ///     "help.debug.output.submit")
  ///   InvalidInputStateException: the input answered "maybe", neither high nor low
  ///   InitialisationFailureException: the CLI service cannot be reached
  ///
  /// A CommandFailureException shows its message, and its command where it has one; one whose
  /// reply outgrew K7_CLI_MAX_READ_BYTES says so after them. A class without fields shows what it
  /// means. Any other std::exception gives "std::exception: " and its what() (one whose what() is
  /// null "std::exception: what() gives no text"), anything else "an exception of an unknown
  /// type", no exception "no exception".
  ///
  /// Every text that the device or a host put into the exception (message, command, answer,
  /// what()) stands between double quotes, escaped, so that it can neither break the line nor
  /// pass for one of the line's own parts: a double quote is written `\"`, a backslash `\\`, a
  /// line feed `\n`, a carriage return `\r`, a tab `\t`, any other ASCII control byte `\xHH`; a
  /// control character beyond ASCII (U+0080 to U+009F, NEL among them) and the line and
  /// paragraph separators U+2028 and U+2029 `\uHHHH`; a byte that is not part of well-formed
  /// UTF-8 `\xHH`. So the line holds no line break, no control character and only well-formed
  /// UTF-8. Each field shows at most 1024 bytes of escaped text between its quotes, cut between
  /// whole characters and escapes, and is then followed by its whole length:
  /// `"BEGINNING"... (N bytes)`. Words and layout are for people and may change between
  /// versions: act on kindOf.
  static std::string lineOf(const std::exception_ptr& failure = std::current_exception());
};

#endif  // VQTCLI_CLI_FAILURE_H
