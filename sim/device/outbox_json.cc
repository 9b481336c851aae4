/*
 * Turns a submitted message into one JSON line with sorted keys, and appends such a line to a file
 * that is opened anew for each call.
 */
#include "sim/device/outbox_json.h"

#include <fstream>
#include <stdexcept>

#include "sim/base/json_line.h"

namespace vqtsim {

std::string OutboxMessageJson(const OutboxMessage& message) {
  JsonObject object(JsonObject::KeyOrder::kSorted);
  object.Set("kind", message.kind).Set("recipient", message.recipient);
  if (message.kind == "sms") {
    object.Set("modem", message.modem);
  } else {
    object.Set("subject", message.subject);
  }
  object.Set("body", message.body);
  return object.DumpReplacingInvalid();
}

void AppendOutboxJson(const std::string& path, const std::string& json) {
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << json << '\n';
  // Flushed before the check, so that a write error still hidden by the buffer shows in the
  // stream's state.
  out.flush();
  if (!out) throw std::runtime_error("cannot append to the outbox file " + path);
}

}  // namespace vqtsim
