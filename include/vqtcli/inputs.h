// Reading the level of a digital input on a plug-in card, and naming the card in a slot.
#ifndef VQTCLI_INPUTS_H
#define VQTCLI_INPUTS_H

#include <string>
#include <vector>

#include <vqtcli/export.h>
#include <vqtcli/transport.h>

// Finds out which kind of card sits in a slot. Stateless: make a local one for each lookup.
// Each lookup opens a connection of its own and closes it before returning.
class VQTCLI_EXPORT CardInfoProvider {
 public:
  // Replaces `type` with the device's board type reply for `slot`, unchanged, and returns
  // true. Throws InitialisationFailureException (no connection) or the query's
  // CommandFailureException; `type` is then unchanged.
  bool get_board_type(int slot, std::string& type);
  // Sets `name` to the board name ("ethernet", "lte", "sio") of the card in `slot` and returns
  // true; for an unknown board type prints "Unknown board type: <type>" on standard output,
  // leaves `name` unchanged and returns false. Throws what get_board_type throws.
  bool get_board_name(int slot, std::string& name);
  // One lookup for both: replaces `type` as get_board_type does and, for a known board type,
  // sets `name` as get_board_name does and returns true; for an unknown one leaves `name`
  // unchanged and returns false. Prints nothing. Throws what get_board_type throws; `type`
  // and `name` are then unchanged. New in 1.2.0.
  bool get_board_type_and_name(int slot, std::string& type, std::string& name);
};

// Where an input lives: the texts of its name as written, and the board name of its slot.
class VQTCLI_EXPORT InputInfo {
 public:
  std::string slotNumber;
  std::string boardName;
  std::string inputNumber;
};

// Reads one named input.
class VQTCLI_EXPORT InputReader {
 public:
  InputReader();  // input name ""
  explicit InputReader(std::string name);
  // Replaces the input name; it is checked only when a read starts.
  void setInputName(std::string name);

  // Throws InvalidNameException when the input name is not acceptable.
  virtual void checkInputName() = 0;
  // Returns the input's level, "high" or "low". Implementations throw InvalidNameException,
  // InvalidInputStateException, and the transport's exceptions (see VQTCliInputReader).
  virtual std::string tryToReadInputState() = 0;
  virtual ~InputReader();

 protected:
  std::string inputName;
};

// Adds the name check: slot digits, one separator, input digits.
class VQTCLI_EXPORT VQTInputReader : public InputReader {
 public:
  explicit VQTInputReader(std::string name);
  // Throws InvalidNameException unless the whole name matches "^\d+.\d+$" (the empty name
  // fails). The pattern's "." admits any character but CR and LF; the read demands ".".
  void checkInputName() override;
};

// Reads an input named 'slot.input' over the reader's own CLI connection, after looking up the
// card in the slot on a short-lived connection of its own. Nothing is cached between reads.
class VQTCLI_EXPORT VQTCliInputReader : public VQTInputReader {
 public:
  // Open the reader's connection. Throw InitialisationFailureException.
  VQTCliInputReader();  // input name ""
  explicit VQTCliInputReader(std::string name);

  // The same names pass as in VQTInputReader. Throws InvalidNameException.
  void checkInputName() override;
  // Returns "high" or "low". Throws, before any CLI traffic, InvalidNameException for a name
  // that fails the check, does not split into two fields at ".", or whose slot does not fit an
  // int; then what the card lookup throws (InitialisationFailureException,
  // CommandFailureException, or CommandFailureException("Could not read board name from CLI",
  // "") for an unknown card, after the lookup's one line "Unknown board type: <type>" on
  // standard output); the status query's CommandFailureException; and
  // InvalidInputStateException carrying the reply when it is neither "high" nor "low".
  std::string tryToReadInputState() override;

  // The fields of the input name at ".", owned by the caller.
  std::vector<std::string> splitInputNameIntoNumbers();
  // The slot text and the input text. Throws InvalidNameException unless there are two fields.
  std::vector<std::string> getNumbersOutOfInputName();
  // The board name of the card in `slot`. Throws the lookup's exceptions, and
  // CommandFailureException("Could not read board name from CLI", "") for an unknown card.
  std::string getBoardName(int slot);
  // Splits the name and looks up its slot's card. Throws InvalidNameException (wrong field
  // count, or a slot text whose value does not fit an int; nothing is sent then) and what
  // getBoardName throws.
  InputInfo getInputInfo();

  ~VQTCliInputReader() override;

 protected:
  VQTCliCommandSender sender;
};

#endif  // VQTCLI_INPUTS_H
