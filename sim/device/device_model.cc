/*
 * Keeps the simulated device's state and answers its command lines. Handle finds or creates the
 * connection's session and routes the line: to the message handler while a body is being
 * collected, otherwise by its text to the output, message, reset or status code. Sessions hold
 * only half-given work; a submit moves it into the configuration or outbox that all connections
 * share. Changes to cards, inputs and outputs go through SetEntry, which updates config_bytes_
 * along with the maps, and the outbox keeps a parallel list of JSON sizes to bound its listing.
 * nullopt means no handler knew the line.
 */
#include "sim/device/device_model.h"

#include <exception>

#include "sim/base/held_bytes.h"

#include "sim/device/assignments.h"
#include "sim/device/board_names.h"
#include "sim/device/outbox_json.h"
#include "sim/device/status_lines.h"

namespace vqtsim {
namespace {

const char kOutputPrefix[] = "help.debug.output.";

// The five lines that describe one message, per kind.
struct MessageLines {
  const char* kind;
  std::string prefix;        // "help.debug.email."
  std::string second_field;  // "subject=" or "modem="
  std::string begin_marker;
  std::string end_marker;
};

const MessageLines kEmailLines = {"email", "help.debug.email.", "subject=", "-----BEGIN mail-----",
                                  "-----END mail-----"};
const MessageLines kSmsLines = {"sms", "help.debug.sms.", "modem=", "-----BEGIN sms-----",
                                "-----END sms-----"};

bool StartsWith(const std::string& text, const std::string& prefix) {
  // compare clamps the length to the text, so a text shorter than the prefix is unequal rather
  // than out of range.
  return text.compare(0, prefix.size(), prefix) == 0;
}

DeviceAnswer Reply(std::string text) { return DeviceAnswer{std::move(text), true, false}; }

DeviceAnswer Refusal(const std::string& why) { return Reply("Error: " + why); }

// What one entry of a map holds: its node (the entry, the tree's links and the allocator's
// overhead) and the room of its texts.
std::size_t TextBytes(int) { return 0; }
std::size_t TextBytes(const std::pair<int, int>&) { return 0; }
std::size_t TextBytes(const std::string& text) { return HeapBytes(text); }
template <typename Key>
std::size_t EntryBytes(const Key& key, const std::string& value) {
  return sizeof(std::pair<const Key, std::string>) + 4 * sizeof(void*) + kAllocationOverheadBytes +
         TextBytes(key) + HeapBytes(value);
}
template <typename Map>
std::size_t MapBytes(const Map& map) {
  std::size_t bytes = 0;
  for (const auto& [key, value] : map) bytes += EntryBytes(key, value);
  return bytes;
}

// Sets `key` to `value` in `map` unless that takes `total` (what all the maps hold) over
// kMaxDeviceConfigBytes; an empty `value` erases the entry. The entry is made anew, so that it
// holds just the room of `value`.
template <typename Map>
bool SetEntry(Map& map, const typename Map::key_type& key, std::string value, std::size_t& total) {
  auto it = map.find(key);
  const std::size_t old_bytes = it == map.end() ? 0 : EntryBytes(it->first, it->second);
  const std::size_t new_bytes = value.empty() ? 0 : EntryBytes(key, value);
  // An entry that shrinks or goes is always let through, even over the bound. With total 1048500
  // and an old entry of 100 bytes, a new one of 150 gives 1048550 and fits, while 200 gives
  // 1048600 and is refused before the map is touched.
  if (new_bytes > old_bytes && total - old_bytes + new_bytes > kMaxDeviceConfigBytes) {
    return false;
  }
  if (it != map.end()) map.erase(it);
  // emplace leaves an existing key as it is, so the old entry has to be erased first.
  if (!value.empty()) map.emplace(key, std::move(value));
  total = total - old_bytes + new_bytes;
  return true;
}

}  // namespace

// config_ is declared before config_bytes_ and so is filled first; the sums rely on that order.
// The bound is not applied to this starting configuration, only to later changes.
DeviceModel::DeviceModel(DeviceConfig config)
    : config_(std::move(config)),
      config_bytes_(MapBytes(config_.cards) + MapBytes(config_.inputs) +
                    MapBytes(config_.outputs)) {}

bool DeviceModel::SetCard(int slot, std::string type) {
  return SetEntry(config_.cards, slot, std::move(type), config_bytes_);
}

std::string DeviceModel::Card(int slot) const {
  auto it = config_.cards.find(slot);
  return it == config_.cards.end() ? std::string() : it->second;
}

bool DeviceModel::SetInput(int slot, int input, std::string level) {
  return SetEntry(config_.inputs, {slot, input}, std::move(level), config_bytes_);
}

std::string DeviceModel::InputLevel(int slot, int input) const {
  auto it = config_.inputs.find({slot, input});
  return it == config_.inputs.end() ? std::string() : it->second;
}

bool DeviceModel::SetOutput(const std::string& name, std::string state) {
  return SetEntry(config_.outputs, name, std::move(state), config_bytes_);
}

std::string DeviceModel::OutputState(const std::string& name) const {
  auto it = config_.outputs.find(name);
  return it == config_.outputs.end() ? std::string() : it->second;
}

const std::vector<OutboxMessage>& DeviceModel::Outbox() const { return outbox_; }

std::size_t DeviceModel::OutboxListingBytes() const {
  // Messages of 100, 200 and 300 JSON bytes give 600 plus 2 line feeds, 602. With no messages,
  // size() - 1 would wrap around, hence the separate case.
  return outbox_.empty() ? 0 : outbox_json_total_ + outbox_.size() - 1;
}

void DeviceModel::ClearOutbox() {
  // Swapping with an empty vector gives the memory back, which clear() need not do. Both vectors
  // must be emptied together, as their indexes match.
  std::vector<OutboxMessage>().swap(outbox_);
  std::vector<std::size_t>().swap(outbox_json_bytes_);
  outbox_json_total_ = 0;
}

int DeviceModel::ResetCount() const { return reset_count_; }

int DeviceModel::ResetDowntimeMs() const { return config_.reset_downtime_ms; }

void DeviceModel::SetResetDowntimeMs(int ms) { config_.reset_downtime_ms = ms; }

void DeviceModel::SetOutboxPath(std::string path) { outbox_path_ = std::move(path); }

const DeviceConfig& DeviceModel::config() const { return config_; }

void DeviceModel::EndSession(int connection) { sessions_.erase(connection); }

std::size_t DeviceModel::SessionBytes(int connection) const {
  auto it = sessions_.find(connection);
  if (it == sessions_.end()) return 0;
  const Session& session = it->second;
  const OutboxMessage& message = session.draft.message;
  // The map's node: the session, the tree's links and the allocator's overhead.
  constexpr std::size_t kNodeBytes = sizeof(*it) + 4 * sizeof(void*) + kAllocationOverheadBytes;
  return kNodeBytes + HeapBytes(session.selected_output) + HeapBytes(session.change) +
         HeapBytes(message.kind) + HeapBytes(message.recipient) + HeapBytes(message.subject) +
         HeapBytes(message.modem) + HeapBytes(message.body);
}

std::optional<DeviceAnswer> DeviceModel::Handle(int connection, const std::string& line) {
  // The first line on a connection creates its session, whatever the line is; it lasts until
  // EndSession.
  Session& session = sessions_[connection];
  // This test comes first because body lines are free text: "administration.reset.reset" inside a
  // mail must not reset the device.
  if (session.draft.in_body) return HandleMessageLine(session, line);
  if (StartsWith(line, kOutputPrefix)) return HandleOutputLine(session, line);
  if (StartsWith(line, kEmailLines.prefix) || StartsWith(line, kSmsLines.prefix) ||
      line == kEmailLines.end_marker || line == kSmsLines.end_marker) {
    return HandleMessageLine(session, line);
  }
  if (line == "administration.reset.reset") {
    ++reset_count_;
    return DeviceAnswer{"", true, config_.reset_downtime_ms > 0};
  }
  return HandleStatusLine(line);
}

std::optional<DeviceAnswer> DeviceModel::HandleOutputLine(Session& session,
                                                          const std::string& line) {
  const std::string command = line.substr(sizeof(kOutputPrefix) - 1);
  if (StartsWith(command, "output=")) {
    std::string name = command.substr(7);
    // A new selection drops an earlier change, so output= has to come before change=.
    session.change.clear();
    if (config_.outputs.count(name) == 0) {
      // The old selection goes too, so a submit after this refusal cannot switch the output chosen
      // before.
      session.selected_output.clear();
      return Refusal("unknown output: " + name);
    }
    session.selected_output = std::move(name);
    return Reply("");
  }
  if (StartsWith(command, "change=")) {
    std::string change = command.substr(7);
    if (change != "open" && change != "close" && change != "toggle") {
      session.change.clear();
      return Refusal("unknown change: " + change);
    }
    session.change = std::move(change);
    return Reply("");
  }
  if (command == "submit") {
    if (session.selected_output.empty()) return Refusal("no output selected");
    if (session.change.empty()) return Refusal("no change given");
    // Through SetOutput, which counts what the outputs hold (a state is short, so it fits).
    const std::string state = OutputState(session.selected_output);
    if (session.change == "toggle") {
      SetOutput(session.selected_output, state == "open" ? "close" : "open");
    } else {
      SetOutput(session.selected_output, session.change);
    }
    // Both are cleared so that a second submit is refused instead of repeating the change.
    session.selected_output.clear();
    session.change.clear();
    return Reply("");
  }
  return std::nullopt;
}

std::optional<DeviceAnswer> DeviceModel::HandleMessageLine(Session& session,
                                                           const std::string& line) {
  Draft& draft = session.draft;
  const MessageLines& lines = draft.kind == Draft::Kind::kSms ? kSmsLines : kEmailLines;
  if (draft.in_body) {
    // Only the marker of the draft's own kind ends the text; an SMS end marker inside a mail is
    // kept as body text.
    if (line == lines.end_marker) {
      draft.in_body = false;
      // has_body stays false here, so a submit is refused until a new text is given, while the
      // recipient is kept.
      if (draft.too_long) {
        draft.too_long = false;
        return Reply(kMessageTooLongReply);
      }
      draft.has_body = true;
      return Reply("");
    }
    // The 1 is the line feed put before the line: with 1048570 bytes held, a line of 5 just fits
    // at 1048576 and one of 6 does not.
    if (!draft.too_long && draft.message.body.size() + 1 + line.size() > kMaxMessageBytes) {
      draft.too_long = true;
      std::string().swap(draft.message.body);  // its room given back at once
    }
    if (!draft.too_long) {
      draft.message.body += '\n';
      draft.message.body += line;
    }
    // A body's further lines are answered by nothing, so that a client which writes the
    // whole body at once sees one prompt for it, as for any other line it wrote.
    return DeviceAnswer{"", false, false};
  }
  if (line == kEmailLines.end_marker || line == kSmsLines.end_marker) {
    return Refusal("no message text is being given");
  }

  const Draft::Kind kind =
      StartsWith(line, kSmsLines.prefix) ? Draft::Kind::kSms : Draft::Kind::kEmail;
  const MessageLines& own = kind == Draft::Kind::kSms ? kSmsLines : kEmailLines;
  // Switching between e-mail and SMS discards the other kind's draft, as a session has just one.
  // After a submit the kind is kNone, so the next message starts blank as well.
  if (draft.kind != kind) {
    draft = Draft();
    draft.kind = kind;
    draft.message.kind = own.kind;
  }
  const std::string command = line.substr(own.prefix.size());
  if (StartsWith(command, "recipient=")) {
    draft.message.recipient = command.substr(10);
    draft.has_recipient = true;
    return Reply("");
  }
  if (StartsWith(command, own.second_field)) {
    std::string value = command.substr(own.second_field.size());
    (kind == Draft::Kind::kSms ? draft.message.modem : draft.message.subject) = std::move(value);
    return Reply("");
  }
  if (StartsWith(command, "text=")) {
    std::string text = command.substr(5);
    if (!StartsWith(text, own.begin_marker)) {
      return Refusal("the text must begin with " + own.begin_marker);
    }
    draft.message.body = text.substr(own.begin_marker.size());
    draft.has_body = false;
    draft.in_body = true;
    draft.too_long = false;
    return Reply("");
  }
  if (command == "submit") return Submit(draft, kind);
  return std::nullopt;
}

DeviceAnswer DeviceModel::Submit(Draft& draft, Draft::Kind kind) {
  if (draft.kind != kind || !draft.has_recipient || !draft.has_body) {
    return Refusal("nothing to submit: a recipient and a complete text are needed");
  }
  outbox_.push_back(draft.message);  // a copy: just the room its texts need
  draft = Draft();
  // Read from the outbox, as the draft has just been emptied.
  const std::string json = OutboxMessageJson(outbox_.back());
  outbox_json_bytes_.push_back(json.size());
  outbox_json_total_ += json.size();
  // Counting first lets both vectors be shifted just once. With JSON sizes 2000000, 1500000 and
  // 1000000, the total plus 2 line feeds exceeds 4194304; forgetting the first leaves 2500001,
  // which fits.
  std::size_t forgotten = 0;
  // The listing of what is kept: its JSON texts and a line feed between two.
  while (outbox_.size() - forgotten > 1 &&
         outbox_json_total_ + (outbox_.size() - forgotten - 1) > kMaxOutboxBytes) {
    outbox_json_total_ -= outbox_json_bytes_[forgotten];
    ++forgotten;
  }
  outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(forgotten));
  outbox_json_bytes_.erase(outbox_json_bytes_.begin(),
                           outbox_json_bytes_.begin() + static_cast<std::ptrdiff_t>(forgotten));
  if (!outbox_path_.empty()) {
    try {
      AppendOutboxJson(outbox_path_, json);
    } catch (const std::exception& error) {
      // By now the message is in the outbox and the draft is gone, so this refusal concerns the
      // file alone.
      return Refusal(error.what());
    }
  }
  return Reply("");
}

std::optional<DeviceAnswer> DeviceModel::HandleStatusLine(const std::string& line) const {
  if (auto slot_text = ParseBoardTypeLine(line)) {
    auto slot = ParseInt(*slot_text);
    std::string type = slot ? Card(*slot) : std::string();
    if (type.empty()) return Refusal("slot " + *slot_text + " holds no card");
    return Reply(type);
  }
  if (auto path = ParseInputStatusLine(line)) {
    auto slot = ParseInt(path->slot);
    auto input = ParseInt(path->input);
    // The board in the path must match the card in the slot: with K7SER in slot 1, input 1.2 is
    // read under "sio" and refused under "lte".
    if (slot && input && BoardNameOf(Card(*slot)) == path->board) {
      std::string level = InputLevel(*slot, *input);
      if (!level.empty()) return Reply(level);
    }
    // The line has the form of a status path, so it is refused here rather than handed back as
    // unknown.
    return Refusal("no such status value: " + line);
  }
  return std::nullopt;
}

}  // namespace vqtsim
