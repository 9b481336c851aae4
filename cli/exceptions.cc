/*
 * Constructors of the exceptions that hosts catch; CliFailure tells them apart by type and reads
 * the texts that two of them store.
 */
#include <utility>

#include <vqtcli/exceptions.h>

// Defined here, not inline, so that every exception's type information lives in the library.
InitialisationFailureException::InitialisationFailureException() = default;
NotInitialisedExcpetion::NotInitialisedExcpetion() = default;
// command_text may be empty: CliFailure::lineOf then leaves out the command part.
CommandFailureException::CommandFailureException(std::string message_text, std::string command_text)
    : message(std::move(message_text)), command(std::move(command_text)) {}
InvalidNameException::InvalidNameException() = default;
InvalidInputStateException::InvalidInputStateException() = default;
// CliFailure::replyOf returns this text as it stands.
InvalidInputStateException::InvalidInputStateException(std::string reply)
    : message(std::move(reply)) {}
InvalidOutputStateException::InvalidOutputStateException() = default;
InvalidRecipientException::InvalidRecipientException() = default;
