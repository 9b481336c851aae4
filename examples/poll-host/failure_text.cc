/*
 * Turns the exception being handled into one line of text by throwing it again and letting the
 * first matching catch clause name its class.
 */
#include "failure_text.h"

#include <exception>

#include <vqtcli/vqtcli.h>

std::string DescribeCurrentFailure() {
  try {
    // Rethrows the current exception without copying it; with none being handled, this calls
    // std::terminate.
    throw;
  } catch (const InitialisationFailureException&) {
    return "InitialisationFailureException: the CLI service cannot be reached";
  } catch (const NotInitialisedExcpetion&) {
    return "NotInitialisedExcpetion: the object's connection was never made";
  } catch (const CommandFailureException& e) {
    std::string text = "CommandFailureException: " + e.message;
    // The suffix is left out when the exception carries no command, so the text never ends in an
    // empty "(line: )".
    if (!e.command.empty()) text += " (line: " + e.command + ")";
    return text;
  } catch (const InvalidInputStateException& e) {
    return "InvalidInputStateException: the input answered \"" + e.message + "\"";
  } catch (const InvalidNameException&) {
    return "InvalidNameException: an input or output name is not acceptable";
  } catch (const InvalidOutputStateException&) {
    return "InvalidOutputStateException: a state word is not open, close or toggle";
  } catch (const InvalidRecipientException&) {
    return "InvalidRecipientException: a message has no usable recipient";
  } catch (const std::exception& e) {
    // Handlers are tried in order, so this general one follows the named classes.
    return std::string("unexpected: ") + e.what();
  } catch (...) {
    return "unexpected: an exception of an unknown type";
  }
}
