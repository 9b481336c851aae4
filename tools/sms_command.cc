// vqtcli sms --to LIST [--modem TEXT] [--text TEXT]: has the device send an SMS to each
// recipient; the body from --text, or else from standard input.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <string>

#include <vqtcli/vqtcli.h>

#include "argument_checks.h"
#include "command_table.h"
#include "library_object.h"
#include "message_body.h"
#include "message_sending.h"

namespace vqttool {
namespace {

class SmsCommand : public Command {
 public:
  SmsCommand() : Command("sms", "send an SMS to each recipient") {}

  void AddArguments(CLI::App& command) override {
    // Not marked as required: without --to the list stays empty and goes to CheckRecipients like
    // that.
    command.add_option("--to", to_, "recipients separated by ';'")->type_name("LIST");
    command.add_option("--modem", modem_, "the modem to send with")->type_name("TEXT");
    text_option_ = command.add_option("--text", text_, BodyHelp())->type_name("TEXT");
  }

  void Check(const ToolOptions&) override {
    CheckRecipients(to_, "SMS");
    CheckMessageField(modem_, "modem", "SMS");
  }

  ExitStatus Run(const ToolOptions&) override {
    // Counting the option, not testing its text, lets --text "" give an empty body instead of
    // reading standard input. The body is complete before the sender is obtained, so a body that
    // is too long ends the command first.
    const std::string body = MessageBody(text_option_->count() > 0, text_, "SMS");
    VQTCliFactory factory;
    auto sender = Obtain(factory.getSMSMessageSender());
    sender->setSMSMessage(SMSMessage(to_, body, modem_));
    SendMessage("SMS", "-----END sms-----",
                std::max({to_.size(), modem_.size(), LongestLine(body)}),
                [&sender] { sender->tryToSendSMSMessage(); });
    return kSuccess;
  }

 private:
  std::string to_;
  std::string modem_;
  std::string text_;
  // Set by AddArguments, which must therefore run before Run; the CLI::App owns the option.
  const CLI::Option* text_option_ = nullptr;
};

}  // namespace

std::unique_ptr<Command> MakeSmsCommand() { return std::make_unique<SmsCommand>(); }

}  // namespace vqttool
