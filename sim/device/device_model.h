// The simulated device behind the line protocol: cards in slots, inputs, outputs, an outbox
// of submitted e-mail and SMS, and resets.
#ifndef VQTCLI_SIM_DEVICE_MODEL_H
#define VQTCLI_SIM_DEVICE_MODEL_H

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vqtsim {

// The device's own bounds, so that no client can make it hold without bound: what it keeps
// from its clients' lines is all below.
//
// The longest message text a session collects (the lines between the markers, joined). Past
// it, the further lines are taken but not kept, and the end marker is answered with
// kMessageTooLongReply: the text is refused, the message's other parts stay.
constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;
inline const char kMessageTooLongReply[] = "Error: message text too long (over 1048576 bytes)";
// The outbox keeps its newest messages, as many as fit in this many bytes of its listing
// (sim.outbox: their JSON, one a line); the newest is kept even when it alone is larger.
// Older ones are forgotten; the outbox file keeps every message.
constexpr std::size_t kMaxOutboxBytes = std::size_t{4} << 20;
// What the cards, inputs and outputs may hold together, as allocated. A change that would
// take them beyond it is refused, and a control command answers kDeviceFullReply.
constexpr std::size_t kMaxDeviceConfigBytes = std::size_t{1} << 20;
inline const char kDeviceFullReply[] =
    "Error: the device is full (its cards, inputs and outputs hold over 1048576 bytes)";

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

// How the service answers one line on behalf of the device (or of the simulator itself).
struct DeviceAnswer {
  std::string text;    // the reply, written before the prompt
  bool prompt = true;  // false: the line gets no answer at all (a message body's further lines)
  bool reset = false;  // the device restarts once this answer is written
  std::size_t flood_bytes = 0;  // bytes of letters written without pause before `text`
  int drip_ms = 0;              // > 0: `text` is written one byte at a time, this far apart
};

// The device's state and its command lines. Every CLI session (connection) keeps its own
// half-given output change and half-described message, as a real CLI session would.
class DeviceModel {
 public:
  explicit DeviceModel(DeviceConfig config = DeviceConfig());

  // The card in a slot: its board type reply. An empty type empties the slot. The three
  // setters change nothing and return false when the change would take the cards, inputs and
  // outputs over kMaxDeviceConfigBytes.
  bool SetCard(int slot, std::string type);
  std::string Card(int slot) const;  // "" for an empty slot
  // Any level text is answered as it stands, so that wrong levels can be simulated.
  bool SetInput(int slot, int input, std::string level);
  std::string InputLevel(int slot, int input) const;  // "" for an unknown input
  bool SetOutput(const std::string& name, std::string state);
  std::string OutputState(const std::string& name) const;  // "" for an unknown output
  const std::vector<OutboxMessage>& Outbox() const;
  // The bytes of the outbox's listing: each message's JSON, with a line feed between two.
  std::size_t OutboxListingBytes() const;
  void ClearOutbox();
  int ResetCount() const;
  int ResetDowntimeMs() const;
  void SetResetDowntimeMs(int ms);
  // Every submitted message is also appended to this file as one JSON object per line.
  void SetOutboxPath(std::string path);
  const DeviceConfig& config() const;

  // Answers a device command line received on `connection`; nullopt when the line is none
  // of the device's (and no message body is being collected on that connection).
  std::optional<DeviceAnswer> Handle(int connection, const std::string& line);
  // Forgets what the session of `connection` had half given.
  void EndSession(int connection);
  // The memory the session of `connection` holds (its half-given change and message), so
  // that the service counts it with the connection's other bytes; 0 for none.
  std::size_t SessionBytes(int connection) const;

 private:
  struct Draft {
    enum class Kind { kNone, kEmail, kSms };
    Kind kind = Kind::kNone;
    bool has_recipient = false;
    bool has_body = false;
    bool in_body = false;
    bool too_long = false;  // the text went past kMaxMessageBytes; its lines are not kept
    OutboxMessage message;
  };
  struct Session {
    std::string selected_output;
    std::string change;  // "open", "close", "toggle" or ""
    Draft draft;
  };

  std::optional<DeviceAnswer> HandleOutputLine(Session& session, const std::string& line);
  std::optional<DeviceAnswer> HandleMessageLine(Session& session, const std::string& line);
  std::optional<DeviceAnswer> HandleStatusLine(const std::string& line) const;
  DeviceAnswer Submit(Draft& draft, Draft::Kind kind);

  DeviceConfig config_;
  std::size_t config_bytes_ = 0;  // what config_'s cards, inputs and outputs hold
  std::vector<OutboxMessage> outbox_;
  std::vector<std::size_t> outbox_json_bytes_;  // each message's JSON, as outbox_
  std::size_t outbox_json_total_ = 0;
  std::string outbox_path_;
  int reset_count_ = 0;
  std::map<int, Session> sessions_;
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_DEVICE_MODEL_H
