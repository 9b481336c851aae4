/// @file
/// The exceptions of the library: plain classes without a common base, thrown by value and
/// caught by type.
#ifndef VQTCLI_EXCEPTIONS_H
#define VQTCLI_EXCEPTIONS_H

#include <string>

#include <vqtcli/export.h>

/// A command sender could not open its CLI connection (nothing at the socket path, no service
/// accepting, or a failed prompt exchange).
class VQTCLI_EXPORT InitialisationFailureException {
 public:
  /// Made by a sender whose connection could not be opened.
  InitialisationFailureException();
};

/// A command was issued on a sender whose connection was never established. (Spelled so.)
class VQTCLI_EXPORT NotInitialisedExcpetion {
 public:
  /// Made by a sender asked to exchange a line without a connection.
  NotInitialisedExcpetion();
};

/// A CLI exchange failed, or the CLI refused a line. `command` holds the refused line when the
/// library raised it on a refusal; it is empty when the exchange itself broke, and `message`
/// then names the line.
class VQTCLI_EXPORT CommandFailureException {
 public:
  /// Keeps `message` and `command` as given.
  CommandFailureException(std::string message, std::string command);
  /// What failed, in words for people: the line that broke, or the device's refusal.
  std::string message;
  /// The refused line; empty when the exchange itself broke.
  std::string command;
};

/// An input name has the wrong form, or an output name is unusable.
class VQTCLI_EXPORT InvalidNameException {
 public:
  /// Made by a name check that failed.
  InvalidNameException();
};

/// An input's reply is neither "high" nor "low"; `message` carries the reply that was received.
class VQTCLI_EXPORT InvalidInputStateException {
 public:
  /// An exception without the reply.
  InvalidInputStateException();
  /// Keeps the reply in `message`.
  explicit InvalidInputStateException(std::string message);
  /// What failed, in words for people: the line that broke, or the device's refusal.
  std::string message;
};

/// A state word is not "open", "close" or "toggle".
class VQTCLI_EXPORT InvalidOutputStateException {
 public:
  /// Made when a change line is built from an unknown word.
  InvalidOutputStateException();
};

/// A message has no recipient, or a recipient that cannot be sent as one line.
class VQTCLI_EXPORT InvalidRecipientException {
 public:
  /// Made by a recipient check that failed.
  InvalidRecipientException();
};

#endif  // VQTCLI_EXCEPTIONS_H
