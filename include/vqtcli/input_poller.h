// Reading several inputs again and again, the fast way: each card looked up once, every input
// read by one query of its status line, all on one kept connection.
//
//   InputPoller poller({"1.1", "1.2", "2.1"});              // 200 ms: the connection
//   std::vector<std::string> levels = poller.tryToReadInputStates();  // "high" or "low" each
//
// The first poll looks up the cards in slots 1 and 2 (one query each, on the poller's
// connection); from then on a poll of three inputs is three queries, well under a millisecond
// in all. A VQTCliInputReader instead looks its card up on a connection of its own at every
// read (200 ms).
#ifndef VQTCLI_INPUT_POLLER_H
#define VQTCLI_INPUT_POLLER_H

#include <memory>
#include <string>
#include <vector>

#include <vqtcli/export.h>

namespace vqtcli {
class InputPollerState;  // the poller's connection and what it learnt over it
}  // namespace vqtcli

/// Reads a fixed list of inputs over one connection of its own, which it keeps for its whole
/// life.
///
/// Each card is looked up once, with the query 'status.device_info.slot[SLOT].board_type' on
/// the poller's connection; inputs of one slot share the lookup. A card is looked up again:
///  - after a failed exchange: the service may come back as a device that restarted with other
///    cards;
///  - after an answer that is neither "high" nor "low": the slot may hold a card of another
///    kind by now. The card is looked up and the input read again at once, in the same read;
///  - after the connection was made anew (the service closed it, say because the device
///    restarted, or a reply came without the prompt): the connection reconnects by itself,
///    and what was learnt over the old one is not trusted on the new one.
/// A slot whose card is of a type the library does not know is looked up at every read of it.
///
/// A read sends what VQTCliInputReader::tryToReadInputState sends, the status line
/// 'status.' + board name + slot text + '.input_' + input text (texts as written), and fails
/// with the same exception types and messages; only the lookup runs on the poller's own
/// connection, so a service that has gone away shows as the CommandFailureException of the
/// line that could not be exchanged, not as InitialisationFailureException. Nothing is
/// printed, nothing is retried beyond the one read again after an answer that is no level.
///
/// Not copyable: it owns its connection alone. One thread at a time.
/// New in 1.2.
class VQTCLI_EXPORT InputPoller {
 public:
  /// Checks each name with isValidInputName and throws InvalidNameException for the first that
  /// fails; then opens the poller's connection (two quiet periods, 200 ms) and throws
  /// InitialisationFailureException when it cannot be opened. Nothing stays open after a
  /// throw. No card is looked up before the first read. The list may be empty, or name an
  /// input twice.
  explicit InputPoller(const std::vector<std::string>& inputNames);
  InputPoller(const InputPoller&) = delete;
  InputPoller& operator=(const InputPoller&) = delete;

  /// Closes the connection. Throws nothing.
  ~InputPoller();

  /// Reads every input once, in the order the constructor was given them, and returns their
  /// levels in that order, each "high" or "low". The first failure ends the poll: it is thrown
  /// as tryToReadInputState throws it, and the inputs after it are not read. A host that wants
  /// the other inputs' levels despite one input's failure reads them one by one.
  std::vector<std::string> tryToReadInputStates();

  /// Reads input `index` of the constructor's list and returns its level, "high" or "low".
  ///
  /// REQUIRES: 0 <= index < the number of inputs; otherwise throws std::out_of_range and sends
  /// nothing.
  ///
  /// Throws:
  ///  - CommandFailureException("Error queriing command [LINE]", ""), the sender's, when the
  ///    exchange of the lookup or of the status line breaks or cannot connect (the service is
  ///    away). Every card is then looked up again, and the next read connects anew once the
  ///    service answers. errno and CliFailure::kindOf tell how it broke, as for
  ///    VQTCliCommandSender::tryToQueryCliCommand.
  ///  - CommandFailureException("Could not read board name from CLI", "") when the slot holds
  ///    a card of a type the library does not know; the status line is not sent.
  ///  - InvalidInputStateException carrying the answer, when it is neither "high" nor "low"
  ///    even from the card as looked up in this read.
  std::string tryToReadInputState(int index);

 private:
  std::unique_ptr<vqtcli::InputPollerState> state;
};

#endif  // VQTCLI_INPUT_POLLER_H
