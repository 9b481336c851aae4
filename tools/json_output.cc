/*
 * Picks each member's integer or text by its flag, since the facade's Set is called with either
 * type, and prints the finished object.
 */
#include "json_output.h"

#include <iostream>

#include "sim/base/json_line.h"

namespace vqttool {

void PrintJsonLine(std::initializer_list<JsonMember> members) {
  vqtsim::JsonObject line(vqtsim::JsonObject::KeyOrder::kAsSet);
  for (const JsonMember& member : members) {
    if (member.is_number) {
      line.Set(member.key, member.number);
    } else {
      line.Set(member.key, member.text);
    }
  }
  std::cout << line.DumpReplacingInvalid() << '\n';
}

}  // namespace vqttool
