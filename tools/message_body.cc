/*
 * Chooses the body's source and holds both sources to the same size limit.
 */
#include "message_body.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "failure_sentences.h"
#include "standard_input.h"

namespace vqttool {

std::string MessageBody(bool from_text, const std::string& text, const std::string& kind) {
  if (from_text) {
    if (text.size() > kMaxBodyBytes) throw BodyTooLong(kind, kMaxBodyBytes);
    return text;
  }
  if (isatty(STDIN_FILENO)) {
    std::cerr << "vqtcli: reading the " << kind
              << "'s body from standard input until end of input (Ctrl-D); --text gives it "
                 "instead\n";
  }
  // One byte for the final line feed that is dropped, one to see that more follows.
  std::string body = ReadStandardInput(kMaxBodyBytes + 2, "the body");
  // Only one line feed goes: "hi\n\n" becomes "hi\n". The empty test comes first because back()
  // needs a byte.
  if (!body.empty() && body.back() == '\n') body.pop_back();
  // When kMaxBodyBytes + 2 bytes were read, dropping a line feed still leaves one too many, so the
  // excess shows here.
  if (body.size() > kMaxBodyBytes) throw BodyTooLong(kind, kMaxBodyBytes);
  return body;
}

std::string BodyHelp() {
  return "the body (at most " + std::to_string(kMaxBodyBytes) +
         " bytes); without --text, standard input is read to its end and one final line feed "
         "dropped";
}

}  // namespace vqttool
