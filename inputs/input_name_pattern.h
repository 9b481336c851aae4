// The form of an input name, judged on its bytes alone.
#ifndef VQTCLI_INPUTS_INPUT_NAME_PATTERN_H
#define VQTCLI_INPUTS_INPUT_NAME_PATTERN_H

#include <string>

namespace vqtcli {

// True when the whole name matches "^\d+.\d+$" (ECMAScript): digits, any one character but
// CR or LF, digits. The unescaped "." is deliberate: the split at "." is what demands a full
// stop, so '1x2' passes here and fails at the read.
bool MatchesInputNamePattern(const std::string& name);

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_INPUT_NAME_PATTERN_H
