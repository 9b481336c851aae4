// vqtcli email --to LIST [--subject TEXT] [--text TEXT]: has the device send an e-mail to each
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

class EmailCommand : public Command {
 public:
  EmailCommand() : Command("email", "send an e-mail to each recipient") {}

  void AddArguments(CLI::App& command) override {
    command.add_option("--to", to_, "recipients separated by ';'")->type_name("LIST");
    command.add_option("--subject", subject_, "the subject line")->type_name("TEXT");
    // The option itself is kept, since text_ is empty both for --text "" and for no --text at all;
    // its count tells the two apart in Run. The parser owns it, so the parser must outlive Run.
    text_option_ = command.add_option("--text", text_, BodyHelp())->type_name("TEXT");
  }

  void Check(const ToolOptions&) override {
    CheckRecipients(to_, "e-mail");
    CheckMessageField(subject_, "subject", "e-mail");
  }

  ExitStatus Run(const ToolOptions&) override {
    // The body is complete before a sender is asked for, so waiting for standard input holds up no
    // exchange with the service.
    const std::string body = MessageBody(text_option_->count() > 0, text_, "e-mail");
    VQTCliFactory factory;
    auto sender = Obtain(factory.getEmailMessageSender());
    sender->setMessage(EmailMessage(to_, body, subject_));
    // The longest single line matters to a broken exchange's sentence: a 10-byte list, a 5-byte
    // subject and the body "ab\nabcd" give 10.
    SendMessage("e-mail", "-----END mail-----",
                std::max({to_.size(), subject_.size(), LongestLine(body)}),
                [&sender] { sender->tryToSendEmailMessage(); });
    return kSuccess;
  }

 private:
  std::string to_;
  std::string subject_;
  std::string text_;
  const CLI::Option* text_option_ = nullptr;
};

}  // namespace

std::unique_ptr<Command> MakeEmailCommand() { return std::make_unique<EmailCommand>(); }

}  // namespace vqttool
