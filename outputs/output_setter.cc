/*
 * Switches one output by sending three lines in step: its name, the change, the submit. An
 * exception from one step keeps the later lines from being sent, and the name and submit steps
 * treat any non-empty reply as a refusal. The name is held by the base class and read when the
 * first line is built.
 */
#include <string>
#include <utility>

#include <vqtcli/exceptions.h>
#include <vqtcli/outputs.h>

#include "cli/library_failure.h"
#include "cli/line_exchange.h"
#include "outputs/change_line.h"
#include "util/one_line_field.h"

namespace {

// The device answered `line` with the error text `reply`.
[[noreturn]] void ThrowRefused(const char* what, const std::string& reply,
                               const std::string& line) {
  // With "Submit" and a reply of "busy" the message reads "Sending Submit returned error(busy)";
  // the line and the raw reply are also passed on separately.
  throw vqtcli::LibraryFailure(CliFailure::Kind::kRefused,
                               std::string("Sending ") + what + " returned error(" + reply + ")",
                               line, reply);
}

}  // namespace

OutputSetter::OutputSetter() = default;

OutputSetter::OutputSetter(std::string name) : outputName(std::move(name)) {}

void OutputSetter::setOutputName(std::string name) { outputName = std::move(name); }

OutputSetter::~OutputSetter() = default;

VQTOutputSetter::VQTOutputSetter(std::string name) : OutputSetter(std::move(name)) {}

void VQTOutputSetter::checkOutputName() {
  if (outputName.empty() || !vqtcli::IsOneLineField(outputName)) {
    throw InvalidNameException();
  }
}

VQTCliOutputSetter::VQTCliOutputSetter() : VQTCliOutputSetter(std::string()) {}

VQTCliOutputSetter::VQTCliOutputSetter(std::string name) : VQTOutputSetter(std::move(name)) {}

void VQTCliOutputSetter::tryToSetOutputState(const OutputState& state) {
  // The order matters: submit comes last, so a refused name throws before anything is submitted.
  sendOutputNameCommand(state);
  sendChangeCommand(state);
  sendSubmitCommand();
}

void VQTCliOutputSetter::sendOutputNameCommand(const OutputState& /*state*/) {
  // A line break in the name would run the rest of it as further CLI commands.
  if (!vqtcli::IsOneLineField(outputName)) {
    throw InvalidNameException();
  }
  const std::string line = "help.debug.output.output=" + outputName;
  // An empty reply is an acceptance only when the prompt ended it.
  const std::string reply = vqtcli::LineExchange::QueryInStep(sender, line);
  if (!reply.empty()) ThrowRefused("Outputname", reply, line);
}

void VQTCliOutputSetter::sendChangeCommand(const OutputState& state) {
  // Unlike the other two steps, this one examines no reply text. The line is built first, so an
  // unknown state word throws before this line is sent.
  vqtcli::LineExchange::SendInStep(sender, getOutputChangeCliCommand(state));
}

void VQTCliOutputSetter::sendSubmitCommand() {
  const std::string line = "help.debug.output.submit";
  const std::string reply = vqtcli::LineExchange::QueryInStep(sender, line);
  if (!reply.empty()) ThrowRefused("Submit", reply, line);
}

// Taken by value because the tests of OutputState are not const members.
std::string VQTCliOutputSetter::getOutputChangeCliCommand(OutputState state) {
  return vqtcli::OutputChangeLine(std::move(state));
}

VQTCliOutputSetter::~VQTCliOutputSetter() = default;
