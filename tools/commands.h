// The tool's commands over the library's objects, each a VQTCliFactory object of its own.
// They run with arguments that passed their checks (tools/argument_checks.h); should the
// library still refuse one, the refusal ends in the check's own sentence. A failure of the
// library is told by its kind (CliFailure::kindOf), never by its message. Each throws ToolError
// (tools/failure_sentences.h) and lets InitialisationFailureException through.
#ifndef VQTCLI_TOOLS_COMMANDS_H
#define VQTCLI_TOOLS_COMMANDS_H

#include <string>

namespace vqttool {

// Prints "high" or "low", or {"input":NAME,"state":LEVEL}; `slot` is the name's slot number.
void ReadInput(const std::string& name, int slot, bool json);
void SetOutput(const std::string& name, const std::string& word);
// Prints "TYPE NAME", or {"slot":SLOT,"type":TYPE,"name":NAME}.
void ShowBoard(int slot, bool json);
void SendEmail(const std::string& to, const std::string& subject, const std::string& body);
void SendSms(const std::string& to, const std::string& modem, const std::string& body);
// Prints the reply as it came (with a final line feed), or {"command":LINE,"reply":REPLY}.
void Query(const std::string& line, bool json);
void Send(const std::string& line);

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_COMMANDS_H
