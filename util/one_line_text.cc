// The one-line rule as hosts ask it. A source of its own, so that the rule is not copied into
// this function: the library's own callers keep calling the rule directly.
#include <string>

#include <vqtcli/transport.h>

#include "util/one_line_field.h"

bool isOneLineText(const std::string& text) { return vqtcli::IsOneLineField(text); }
