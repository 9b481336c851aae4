// What tells, from the text alone, that an answer to the empty line holds more than the
// prompt. A service that pauses in its greeting (a loaded device), or that greets only after
// the first quiet period (a CLI started for each connection), sends the rest of its greeting
// and its first prompt together with the answer to the empty line: the text learnt is then
// R + P, where R is the end of the greeting and its prompt, and P the prompt. Either R is at
// least as long as P, and ends with it, so the text ends with the same text twice; or R is
// shorter, a proper end of P, and the text begins with what it ends with. A healthy prompt
// seldom shows either sign, and then a check with one more empty line tells the two apart
// (k7_cli.cc). Private to the library.
#ifndef VQTCLI_CLI_PROMPT_SIGNS_H
#define VQTCLI_CLI_PROMPT_SIGNS_H

#include <cstddef>

namespace vqtcli {

// The longest prompt that the signs look for: a text longer than twice this is looked at only
// for a repeated tail of at most this length, which keeps the look short whatever came.
constexpr std::size_t kLongestSignedPrompt = 4096;

// True when `text` (`len` bytes) ends with the same bytes twice (up to kLongestSignedPrompt
// each), or begins with bytes that it also ends with, shorter than half of it.
bool MayHoldMoreThanThePrompt(const char* text, std::size_t len);

}  // namespace vqtcli

#endif  // VQTCLI_CLI_PROMPT_SIGNS_H
