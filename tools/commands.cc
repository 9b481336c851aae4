#include "commands.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include <vqtcli/vqtcli.h>

#include "failure_sentences.h"
#include "quiet_standard_output.h"
#include "sim/json_line.h"

namespace vqttool {
namespace {

using Kind = CliFailure::Kind;
using vqtsim::JsonObject;

// Takes ownership of what the factory returned; null means the service cannot be reached.
template <class T>
std::unique_ptr<T> Obtain(T* object) {
  if (object == nullptr) throw Unreachable();
  return std::unique_ptr<T>(object);
}

// A line of --json output: keys in the order written, as the documentation shows them.
JsonObject JsonLine() { return JsonObject(JsonObject::KeyOrder::kAsSet); }

void PrintJson(const JsonObject& value) { std::cout << value.DumpReplacingInvalid() << '\n'; }

// The longest line of `text` (split at line feeds).
std::size_t LongestLine(const std::string& text) {
  std::size_t longest = 0;
  for (const std::string& line : StringSplitter().splitString(text, '\n')) {
    longest = std::max(longest, line.size());
  }
  return longest;
}

// Sends a message with `send`; `kind` ("e-mail" or "SMS") and `end_marker` name it in
// sentences, `longest` is the longest text it puts into one line.
void SendMessage(const std::string& kind, const std::string& end_marker, std::size_t longest,
                 const std::function<void()>& send) {
  try {
    send();
  } catch (const InvalidRecipientException&) {
    throw RecipientsRefused(kind);
  } catch (const CommandFailureException&) {
    const Kind failure = CliFailure::kindOf();
    // The fields that the library also refuses once connected were judged before; only the
    // body's NUL bytes and end-marker lines are found here.
    if (failure == Kind::kNotSent) throw BodyNotSent(kind, end_marker);
    throw Broken(failure, "sending the " + kind + " (earlier recipients may have it)", longest);
  }
}

}  // namespace

void ReadInput(const std::string& name, int slot, bool json) {
  VQTCliFactory factory;
  auto reader = Obtain(factory.getInputControl());
  reader->setInputName(name);
  std::string level;
  try {
    const QuietStandardOutput quiet;
    level = reader->tryToReadInputState();
  } catch (const InvalidNameException&) {
    throw NotAnInputName(name);
  } catch (const InvalidInputStateException& e) {
    throw BadInputReply(name, e.message);
  } catch (const CommandFailureException&) {
    const Kind failure = CliFailure::kindOf();
    if (failure == Kind::kUnknownCard) throw UnknownCard(slot, CliFailure::boardTypeOf());
    throw Broken(failure, "reading input " + Shown(name));
  }
  if (json) {
    PrintJson(JsonLine().Set("input", name).Set("state", level));
  } else {
    std::cout << level << '\n';
  }
}

void SetOutput(const std::string& name, const std::string& word) {
  VQTCliFactory factory;
  auto setter = Obtain(factory.getOutputSetter());
  setter->setOutputName(name);
  try {
    setter->checkOutputName();
    setter->tryToSetOutputState(OutputState(word));
  } catch (const InvalidNameException&) {
    throw NotAnOutputName(name);
  } catch (const InvalidOutputStateException&) {
    throw NotAStateWord(word);
  } catch (const CommandFailureException& e) {
    const Kind failure = CliFailure::kindOf();
    if (failure != Kind::kRefused) throw Broken(failure, "switching output " + Shown(name));
    throw OutputRefused(name, e.command == "help.debug.output.submit", CliFailure::replyOf());
  }
}

void ShowBoard(int slot, bool json) {
  CardInfo card;
  try {
    card = tryToLookUpCard(slot);
  } catch (const CommandFailureException&) {
    throw Broken(CliFailure::kindOf(), "looking up slot " + std::to_string(slot));
  }
  const std::string& type = card.boardType;
  const std::string& name = card.boardName;
  if (name.empty()) throw UnknownCard(slot, type);
  if (json) {
    PrintJson(JsonLine().Set("slot", slot).Set("type", type).Set("name", name));
  } else {
    std::cout << type << ' ' << name << '\n';
  }
}

void SendEmail(const std::string& to, const std::string& subject, const std::string& body) {
  VQTCliFactory factory;
  auto sender = Obtain(factory.getEmailMessageSender());
  sender->setMessage(EmailMessage(to, body, subject));
  SendMessage("e-mail", "-----END mail-----",
              std::max({to.size(), subject.size(), LongestLine(body)}),
              [&sender] { sender->tryToSendEmailMessage(); });
}

void SendSms(const std::string& to, const std::string& modem, const std::string& body) {
  VQTCliFactory factory;
  auto sender = Obtain(factory.getSMSMessageSender());
  sender->setSMSMessage(SMSMessage(to, body, modem));
  SendMessage("SMS", "-----END sms-----", std::max({to.size(), modem.size(), LongestLine(body)}),
              [&sender] { sender->tryToSendSMSMessage(); });
}

void Query(const std::string& line, bool json) {
  VQTCliFactory factory;
  auto commander = Obtain(factory.getCliCommander());
  std::string reply;
  try {
    reply = commander->tryToQueryCliCommand(line);
  } catch (const CommandFailureException&) {
    throw Broken(CliFailure::kindOf(), "answering " + Quote(line), line.size());
  }
  if (json) {
    PrintJson(JsonLine().Set("command", line).Set("reply", reply));
  } else if (!reply.empty()) {
    // One line of output; a reply that ends with a line feed gets no other.
    std::cout << reply;
    if (reply.back() != '\n') std::cout << '\n';
  }
}

void Send(const std::string& line) {
  VQTCliFactory factory;
  auto commander = Obtain(factory.getCliCommander());
  try {
    commander->tryToSendCliCommand(line);
  } catch (const CommandFailureException&) {
    throw Broken(CliFailure::kindOf(), "answering " + Quote(line), line.size());
  }
}

}  // namespace vqttool
