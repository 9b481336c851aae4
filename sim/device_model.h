// The simulated device behind the line protocol: cards in slots, inputs, outputs, an outbox
// of submitted e-mail and SMS, and resets.
#ifndef VQTCLI_SIM_DEVICE_MODEL_H
#define VQTCLI_SIM_DEVICE_MODEL_H

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vqtsim {

struct DeviceConfig {
  std::map<int, std::string> cards;  // slot -> board type reply ("K7SER"; any text allowed)
  std::map<std::pair<int, int>, std::string> inputs;  // (slot, input) -> "high" or "low"
  std::map<std::string, std::string> outputs;         // output name -> "open" or "close"
  int reset_downtime_ms = 0;  // > 0: a reset drops every connection and stays away this long
};

struct OutboxMessage {
  std::string kind;       // "email" or "sms"
  std::string recipient;  // as given on the recipient line
  std::string subject;    // e-mail only
  std::string modem;      // SMS only
  std::string body;       // the lines between the markers, joined with line feeds
};

// The interface is completed by the simulator's implementation.
class DeviceModel;

}  // namespace vqtsim

#endif  // VQTCLI_SIM_DEVICE_MODEL_H
