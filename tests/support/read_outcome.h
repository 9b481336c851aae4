// How an input read ended, as one text that a test can compare: "level:" and the level, or the
// class of the exception it threw.
#ifndef VQTCLI_TESTS_SUPPORT_READ_OUTCOME_H
#define VQTCLI_TESTS_SUPPORT_READ_OUTCOME_H

#include <vqtcli/exceptions.h>
#include <vqtcli/inputs.h>

#include <string>

namespace vqttest {

inline std::string ReadOutcome(VQTCliInputReader& reader) {
  try {
    return "level:" + reader.tryToReadInputState();
  } catch (const InvalidNameException&) {
    return "InvalidNameException";
  } catch (const InvalidInputStateException&) {
    return "InvalidInputStateException";
  } catch (const CommandFailureException&) {
    return "CommandFailureException";
  } catch (const InitialisationFailureException&) {
    return "InitialisationFailureException";
  }
}

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_READ_OUTCOME_H
