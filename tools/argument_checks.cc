#include "argument_checks.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <vqtcli/vqtcli.h>

#include "failure_sentences.h"

namespace vqttool {
namespace {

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
  if (!isValidInputName(name)) throw NotAnInputName(name);
  // The slot's digits before the ".", their value known to fit an int.
  return std::atoi(name.c_str());
}

void CheckOutputName(const std::string& name) {
  if (!isValidOutputName(name)) throw NotAnOutputName(name);
}

void CheckStateWord(const std::string& word) {
  if (!IsStateWord(word)) throw NotAStateWord(word);
}

void CheckOutputWords(const std::string& name, const std::string& word) {
  CheckOutputName(name);
  // "output toggle relay1": a hurried hand wrote the state word first.
  if (!IsStateWord(word) && IsStateWord(name) && isValidOutputName(word)) {
    throw StateWordBeforeName(name, word);
  }
  CheckStateWord(word);
}

void CheckRawLine(const std::string& line) {
  if (!isOneLineText(line)) throw NotOneCliLine(line);
}

void CheckRecipients(const std::string& to, const std::string& kind) {
  std::vector<std::string> recipients;
  try {
    recipients = splitRecipients(to);
  } catch (const InvalidRecipientException&) {
    throw NoRecipient(kind);
  }
  for (std::size_t i = 0; i < recipients.size(); ++i) {
    // The library would send an empty piece as a recipient of its own; nobody means that.
    if (recipients[i].empty()) throw EmptyRecipient(kind, i + 1, recipients.size());
    if (!isOneLineText(recipients[i])) throw RecipientNotOneLine(kind, i + 1, recipients.size());
  }
}

void CheckMessageField(const std::string& value, const std::string& field,
                       const std::string& kind) {
  if (!isOneLineText(value)) throw FieldNotOneLine(kind, field);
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
