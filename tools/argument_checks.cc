#include "argument_checks.h"

#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <vqtcli/vqtcli.h>

#include "failure_sentences.h"

namespace vqttool {
namespace {

// The product layers of the library judge names and recipients without a connection, but are
// abstract: these subclasses exist only to reach their checks, and perform no action.
class InputNameCheck : public VQTInputReader {
 public:
  explicit InputNameCheck(std::string name) : VQTInputReader(std::move(name)) {}
  std::string tryToReadInputState() override {
    throw std::logic_error("an input name check reads no input");
  }
};

class OutputNameCheck : public VQTOutputSetter {
 public:
  explicit OutputNameCheck(std::string name) : VQTOutputSetter(std::move(name)) {}
  void tryToSetOutputState(const OutputState&) override {
    throw std::logic_error("an output name check switches no output");
  }
};

class EmailRecipientsCheck : public VQTEmailMessageSender {
 public:
  explicit EmailRecipientsCheck(const std::string& to)
      : VQTEmailMessageSender(EmailMessage(to, "", "")) {}
  void tryToSendEmailMessage() override {
    throw std::logic_error("a recipient check sends no e-mail");
  }
};

class SmsRecipientsCheck : public VQTSMSMessageSender {
 public:
  explicit SmsRecipientsCheck(const std::string& to) { setSMSMessage(SMSMessage(to, "", "")); }
  void tryToSendSMSMessage() override { throw std::logic_error("a recipient check sends no SMS"); }
};

// An output name as the output setter's own check accepts it.
bool IsOutputName(const std::string& name) {
  OutputNameCheck check(name);
  try {
    check.checkOutputName();
  } catch (const InvalidNameException&) {
    return false;
  }
  return true;
}

// The library's one-line rule (no CR, LF or NUL), the one its CLI layer applies to every field
// before sending. Before a connection it is reachable through the output setter's name check,
// which adds only that the empty name fails.
bool IsOneLine(const std::string& value) { return value.empty() || IsOutputName(value); }

bool IsStateWord(const std::string& word) {
  OutputState state(word);
  return state.isOpen() || state.isClose() || state.isToggle();
}

// Decimal digits only, whose value fits an int.
bool ParseDigits(const std::string& text, int& value) {
  if (text.empty()) return false;
  long long sum = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    sum = sum * 10 + (c - '0');
    if (sum > INT_MAX) return false;
  }
  value = static_cast<int>(sum);
  return true;
}

// A decimal number of seconds above 0, at most kMaxWaitSeconds, as the value of `option`.
double ParseSeconds(const std::string& option, const std::string& text) {
  // Digits with at most one decimal point; no sign, exponent, hexadecimal or infinity.
  bool digit = false;
  int points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.') {
      ++points;
    } else {
      digit = false;
      points = 2;
      break;
    }
  }
  const double seconds = digit && points <= 1 ? std::strtod(text.c_str(), nullptr) : -1;
  if (!(seconds > 0 && seconds <= kMaxWaitSeconds)) throw NotSeconds(option, text, kMaxWaitSeconds);
  return seconds;
}

}  // namespace

int CheckInputName(const std::string& name) {
  InputNameCheck check(name);
  try {
    check.checkInputName();
  } catch (const InvalidNameException&) {
    throw NotAnInputName(name);
  }
  // The reader's pattern lets any one character stand between the numbers; the read itself
  // then demands a full stop and a slot that fits an int, and refuses other names before any
  // traffic, but only once connected. Judged here with the library's splitter, so that the
  // refusal does not depend on the service being there.
  const std::vector<std::string> fields = StringSplitter().splitString(name, '.');
  int slot = 0;
  if (fields.size() != 2 || !ParseDigits(fields[0], slot)) throw NotAnInputName(name);
  return slot;
}

void CheckOutputName(const std::string& name) {
  if (!IsOutputName(name)) throw NotAnOutputName(name);
}

void CheckStateWord(const std::string& word) {
  if (!IsStateWord(word)) throw NotAStateWord(word);
}

void CheckOutputWords(const std::string& name, const std::string& word) {
  CheckOutputName(name);
  // "output toggle relay1": a hurried hand wrote the state word first.
  if (!IsStateWord(word) && IsStateWord(name) && IsOutputName(word)) {
    throw StateWordBeforeName(name, word);
  }
  CheckStateWord(word);
}

void CheckRawLine(const std::string& line) {
  if (!IsOneLine(line)) throw NotOneCliLine(line);
}

void CheckRecipients(const std::string& to, const std::string& kind) {
  std::vector<std::string> recipients;
  try {
    if (kind == "SMS") {
      recipients = SmsRecipientsCheck(to).getRecipients();
    } else {
      recipients = EmailRecipientsCheck(to).getRecipients();
    }
  } catch (const InvalidRecipientException&) {
    throw NoRecipient(kind);
  }
  for (std::size_t i = 0; i < recipients.size(); ++i) {
    // The library would send an empty piece as a recipient of its own; nobody means that.
    if (recipients[i].empty()) throw EmptyRecipient(kind, i + 1, recipients.size());
    if (!IsOneLine(recipients[i])) throw RecipientNotOneLine(kind, i + 1, recipients.size());
  }
}

void CheckMessageField(const std::string& value, const std::string& field,
                       const std::string& kind) {
  if (!IsOneLine(value)) throw FieldNotOneLine(kind, field);
}

int ParseSlotNumber(const std::string& text) {
  int slot = 0;
  if (!ParseDigits(text, slot) || slot < 1) throw NotASlotNumber(text);
  return slot;
}

double ParseWaitSeconds(const std::string& text) { return ParseSeconds("--wait", text); }

double ParseIntervalSeconds(const std::string& text) { return ParseSeconds("--interval", text); }

int ParseChangeCount(const std::string& text) {
  int count = 0;
  if (!ParseDigits(text, count) || count < 1) throw NotAChangeCount(text);
  return count;
}

}  // namespace vqttool
