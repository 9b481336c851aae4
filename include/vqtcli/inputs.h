/// @file
/// Reading the level of a digital input on a plug-in card, and naming the card in a slot.
#ifndef VQTCLI_INPUTS_H
#define VQTCLI_INPUTS_H

#include <string>
#include <vector>

#include <vqtcli/export.h>
#include <vqtcli/transport.h>

/// Finds out which kind of card sits in a slot. Stateless: make a local one for each lookup.
/// Each lookup opens a connection of its own and closes it before returning.
class VQTCLI_EXPORT CardInfoProvider {
 public:
  /// Replaces `type` with the device's board type reply for `slot`, unchanged, and returns
  /// true. Throws InitialisationFailureException (no connection) or the query's
  /// CommandFailureException; `type` is then unchanged.
  bool get_board_type(int slot, std::string& type);
  /// Sets `name` to the board name ("ethernet", "lte", "sio") of the card in `slot` and returns
  /// true; for an unknown board type prints "Unknown board type: <type>" on standard output,
  /// leaves `name` unchanged and returns false. Throws what get_board_type throws.
  bool get_board_name(int slot, std::string& name);
};

/// What a card lookup learnt of the card in a slot.
class VQTCLI_EXPORT CardInfo {
 public:
  /// The device's board type reply, unchanged: "K7SER", or any other text.
  std::string boardType;
  /// The board name that the inputs' status lines use for boardType ("ethernet", "lte",
  /// "sio"); empty when the library does not know boardType.
  std::string boardName;
};

/// Looks up the card in `slot` as CardInfoProvider::get_board_name does, on a connection of its
/// own that is opened for the one query 'status.device_info.slot[SLOT].board_type' and closed
/// before returning, but prints nothing and tells the board type as well. A type the library
/// does not know is no failure: the result's boardName is then empty. `slot` is passed on
/// unchecked.
///
/// Throws InitialisationFailureException when the connection cannot be opened (nothing is
/// sent), and the query's CommandFailureException("Error queriing command [LINE]", "").
/// New in 1.2.
VQTCLI_EXPORT CardInfo tryToLookUpCard(int slot);

/// Whether a read accepts `name` as an input's name: the slot's digits, ".", the input's digits,
/// and a slot number that fits an int ('1.2', '01.02'). These are exactly the names that
/// VQTCliInputReader::tryToReadInputState reads and InputPoller takes; for any other they
/// throw InvalidNameException before anything is sent. Needs no connection.
///
/// Stricter than VQTInputReader::checkInputName, whose pattern lets any one character stand
/// between the numbers ('1x2' and '123' pass it, and only the read refuses them).
/// New in 1.2.
VQTCLI_EXPORT bool isValidInputName(const std::string& name);

/// Where an input lives: the texts of its name as written, and the board name of its slot.
class VQTCLI_EXPORT InputInfo {
 public:
  /// The slot's text, as written before the ".".
  std::string slotNumber;
  /// The board name of the card in the slot ("sio", "ethernet", "lte").
  std::string boardName;
  /// The input's text, as written after the ".".
  std::string inputNumber;
};

/// Reads one named input.
class VQTCLI_EXPORT InputReader {
 public:
  /// A reader with the input name "".
  InputReader();  // input name ""
  /// A reader for the input `name`.
  explicit InputReader(std::string name);
  /// Replaces the input name; it is checked only when a read starts.
  void setInputName(std::string name);

  /// Throws InvalidNameException when the input name is not acceptable.
  virtual void checkInputName() = 0;
  /// Returns the input's level, "high" or "low". Implementations throw InvalidNameException,
  /// InvalidInputStateException, and the transport's exceptions (see VQTCliInputReader).
  virtual std::string tryToReadInputState() = 0;
  /// Destroys the reader.
  virtual ~InputReader();

 protected:
  /// The input's name.
  std::string inputName;
};

/// Adds the name check: slot digits, one separator, input digits.
class VQTCLI_EXPORT VQTInputReader : public InputReader {
 public:
  /// A reader for the input `name`.
  explicit VQTInputReader(std::string name);
  /// Throws InvalidNameException unless the whole name matches "^\d+.\d+$" (the empty name
  /// fails). The pattern's "." admits any character but CR and LF; the read demands ".".
  void checkInputName() override;
};

/// Reads an input named 'slot.input' over the reader's own CLI connection, after looking up the
/// card in the slot on a short-lived connection of its own. Nothing is cached between reads.
class VQTCLI_EXPORT VQTCliInputReader : public VQTInputReader {
 public:
  /// Open the reader's connection. Throw InitialisationFailureException.
  VQTCliInputReader();  // input name ""
  /// Opens the connection as the default constructor does, for the input `name`.
  explicit VQTCliInputReader(std::string name);

  /// The same names pass as in VQTInputReader. Throws InvalidNameException.
  void checkInputName() override;
  /// Returns "high" or "low". Throws, before any CLI traffic, InvalidNameException for a name
  /// that fails the check, does not split into two fields at ".", or whose slot does not fit an
  /// int; then what the card lookup throws (InitialisationFailureException,
  /// CommandFailureException, or CommandFailureException("Could not read board name from CLI",
  /// "") for an unknown card, after the lookup's one line "Unknown board type: <type>" on
  /// standard output); the status query's CommandFailureException; and
  /// InvalidInputStateException carrying the reply when it is neither "high" nor "low".
  std::string tryToReadInputState() override;

  /// The fields of the input name at ".", owned by the caller.
  std::vector<std::string> splitInputNameIntoNumbers();
  /// The slot text and the input text. Throws InvalidNameException unless there are two fields.
  std::vector<std::string> getNumbersOutOfInputName();
  /// The board name of the card in `slot`. Throws the lookup's exceptions, and
  /// CommandFailureException("Could not read board name from CLI", "") for an unknown card.
  std::string getBoardName(int slot);
  /// Splits the name and looks up its slot's card. Throws InvalidNameException (wrong field
  /// count, or a slot text whose value does not fit an int; nothing is sent then) and what
  /// getBoardName throws.
  InputInfo getInputInfo();

  /// Closes the connection.
  ~VQTCliInputReader() override;

 protected:
  /// The connection.
  VQTCliCommandSender sender;
};

/// Reads the level of the input `name` as VQTCliInputReader(name).tryToReadInputState() does,
/// over the same connections with the same lines: a connection of its own, opened first and
/// closed before returning, which takes the input's status line once the card in the slot was
/// looked up on a short-lived connection of the lookup's own. But it prints nothing: for a card
/// of a type the library does not know it throws the same
/// CommandFailureException("Could not read board name from CLI", "") alone, and
/// CliFailure::boardTypeOf tells the type. Returns "high" or "low".
///
/// Throws InvalidNameException, before any connection, for a name that isValidInputName
/// refuses; InitialisationFailureException when a connection cannot be opened; and what
/// tryToReadInputState throws after its name check. A host that reads inputs again and again
/// keeps an InputPoller instead (one kept connection, each card looked up once).
/// New in 1.2.
VQTCLI_EXPORT std::string tryToReadInput(const std::string& name);

#endif  // VQTCLI_INPUTS_H
