/*
 * Renders an outbox message as one line of JSON, and appends such lines to a file that is opened
 * anew for each call.
 */
#include "sim/outbox_json.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace vqtsim {

std::string OutboxMessageJson(const OutboxMessage& message) {
  nlohmann::json object = {{"kind", message.kind}, {"recipient", message.recipient}};
  if (message.kind == "sms") {
    object["modem"] = message.modem;
  } else {
    object["subject"] = message.subject;
  }
  object["body"] = message.body;
  // Invalid UTF-8 becomes U+FFFD here, where the default handler would throw; the indent of -1
  // keeps the object on one line.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void AppendOutboxJson(const std::string& path, const std::string& json) {
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << json << '\n';
  // Flushed before the check, so that a failed write, as on a full disk, is seen there.
  out.flush();
  if (!out) throw std::runtime_error("cannot append to the outbox file " + path);
}

}  // namespace vqtsim
