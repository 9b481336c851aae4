// The longest body of an e-mail or SMS that the tool sends.
#ifndef VQTCLI_TOOLS_BODY_LIMIT_H
#define VQTCLI_TOOLS_BODY_LIMIT_H

#include <cstddef>

namespace vqttool {

// In bytes: the simulator's line limit, so that a body the tool refuses could not have been
// taken by the simulator either. Longer bodies are refused before anything is read beyond the
// limit or sent (tools/message_body.h); a line near it that the service dropped is told as
// too long (tools/failure_sentences.h).
constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 20;

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_BODY_LIMIT_H
