// Submitted messages as JSON, for the outbox file and the service's own outbox listing.
#ifndef VQTCLI_SIM_OUTBOX_JSON_H
#define VQTCLI_SIM_OUTBOX_JSON_H

#include <string>

#include "sim/device/device_model.h"

namespace vqtsim {

// One JSON object on one line, without the line feed. Bytes that are not UTF-8 become U+FFFD.
std::string OutboxMessageJson(const OutboxMessage& message);
// Appends a message's JSON (OutboxMessageJson) and a line feed to the file; throws
// std::runtime_error when it cannot.
void AppendOutboxJson(const std::string& path, const std::string& json);

}  // namespace vqtsim

#endif  // VQTCLI_SIM_OUTBOX_JSON_H
