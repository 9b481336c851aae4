// The tool's --json output: one JSON object per line, keys in the order set, as the
// documentation shows them; written through the simulator's JSON facade, so that the JSON
// library's header is compiled once, for the facade.
#ifndef VQTCLI_TOOLS_JSON_OUTPUT_H
#define VQTCLI_TOOLS_JSON_OUTPUT_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace vqttool {

// One member: a string, or (`is_number`) the integer `number`.
struct JsonMember {
  JsonMember(const char* its_key, std::string its_text) : key(its_key), text(std::move(its_text)) {}
  JsonMember(const char* its_key, std::int64_t its_number)
      : key(its_key), number(its_number), is_number(true) {}
  const char* key;
  std::string text;
  std::int64_t number = 0;
  bool is_number = false;
};

// Writes the object of `members` on one line of standard output; each byte of a string that is
// not UTF-8 becomes U+FFFD.
void PrintJsonLine(std::initializer_list<JsonMember> members);

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_JSON_OUTPUT_H
