// The form of an input name, judged on its bytes alone.
#ifndef VQTCLI_INPUTS_INPUT_NAME_PATTERN_H
#define VQTCLI_INPUTS_INPUT_NAME_PATTERN_H

#include <string>

namespace vqtcli {

// True when the whole name matches "^\d+.\d+$" (ECMAScript): one or more ASCII digits, any one
// byte but CR or LF, one or more digits, nothing before or after. The unescaped "." is
// deliberate: the split at "." is what demands a full stop, so '1x2' and '123' pass here and
// fail at the read.
// Linear in the name's length, constant stack, allocates nothing: a host may pass a user's
// text of any length, on a thread with a small stack.
bool MatchesInputNamePattern(const std::string& name);

}  // namespace vqtcli

#endif  // VQTCLI_INPUTS_INPUT_NAME_PATTERN_H
