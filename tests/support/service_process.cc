#include "tests/support/service_process.h"

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "sim/base/json_line.h"

#ifndef VQTTEST_TEST_SIM_PROGRAM
#error "VQTTEST_TEST_SIM_PROGRAM must name vqt-test-sim"
#endif

namespace vqttest {

// The extern declaration in the header gives this array external linkage; a const at namespace
// scope would otherwise be local to this file.
const char kTestSimProgram[] = VQTTEST_TEST_SIM_PROGRAM;

namespace {

// A text as the simulator's command line takes it back (its \\ and \xHH escapes), so that
// any byte, NUL included, survives an argument, and a leading "-" does not look like an option.
std::string Escaped(const std::string& text) {
  std::string escaped;
  // Unsigned, so that bytes from 0x80 up pass through unchanged instead of comparing as negative,
  // below 0x20, where char is signed. The text "--a" with a line feed after it becomes \x2d-a\x0a:
  // only a dash in first place is escaped.
  for (unsigned char byte : text) {
    if (byte == '-' && escaped.empty()) {
      escaped += "\\x2d";
    } else if (byte == '\\') {
      escaped += "\\\\";
    } else if (byte < 0x20 || byte == 0x7f) {
      // Room for the backslash, the x, two digits and the terminating NUL.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      escaped += hex;
    } else {
      escaped += static_cast<char>(byte);
    }
  }
  return escaped;
}

// The command line that gives a service `options`. The faults and texts that only tests need
// are given only when set, so that vqt-cli-sim, which does not know them, can run the rest.
std::vector<std::string> Arguments(const vqtsim::ServiceOptions& options,
                                   const std::string& replies_path) {
  std::vector<std::string> args;
  auto add = [&args](const char* option, const std::string& value) {
    args.push_back(option);
    args.push_back(value);
  };
  const vqtsim::Faults& f = options.faults;
  add("--socket", options.socket_path);
  add("--transcript", options.transcript_path);
  add("--greeting", Escaped(options.greeting));
  add("--prompt", Escaped(options.prompt));
  add("--split-pause", std::to_string(f.split_pause_ms));
  add("--after-prompt", Escaped(f.after_prompt));
  add("--close-after", std::to_string(f.close_after_lines));
  add("--delay", std::to_string(f.delay_ms));
  add("--late", std::to_string(f.late_ms));
  add("--flood", std::to_string(f.flood_bytes));
  add("--reset-downtime", std::to_string(options.device.reset_downtime_ms));
  const std::pair<bool, const char*> flags[] = {{f.no_prompt, "--no-prompt"},
                                                {f.split_prompt, "--split-prompt"},
                                                {f.silent, "--silent"},
                                                {f.unanswered_empty_line, "--silent-empty-line"}};
  for (const auto& [set, flag] : flags) {
    if (set) args.push_back(flag);
  }
  if (!options.outbox_path.empty()) add("--outbox", options.outbox_path);
  if (!options.replies.empty()) add("--replies", replies_path);
  for (const auto& [slot, type] : options.device.cards) {
    add("--card", std::to_string(slot) + "=" + type);
  }
  for (const auto& [input, level] : options.device.inputs) {
    // The key is a pair: input (1, 2) with level "high" becomes "1.2=high".
    add("--input", std::to_string(input.first) + "." + std::to_string(input.second) + "=" + level);
  }
  for (const auto& [name, state] : options.device.outputs) add("--output", name + "=" + state);
  // Compared with a default-built ServiceOptions, not with an empty text, so that an empty reply
  // set in place of a non-empty default is still passed on.
  if (options.unknown_reply != vqtsim::ServiceOptions().unknown_reply) {
    add("--unknown-reply", Escaped(options.unknown_reply));
  }
  // The option is repeated, once for each offset; the length of the pause follows once, and only
  // when there is an offset.
  for (std::size_t offset : f.greeting_pauses) add("--greeting-pause", std::to_string(offset));
  if (!f.greeting_pauses.empty()) add("--greeting-pause-ms", std::to_string(f.greeting_pause_ms));
  if (f.late_greeting_ms > 0) add("--late-greeting", std::to_string(f.late_greeting_ms));
  if (f.write_in_pieces) {
    args.push_back("--pieces");
    add("--piece-pause", std::to_string(f.piece_pause_ms));
  }
  if (f.greeting_flood_bytes > 0) add("--greeting-flood", std::to_string(f.greeting_flood_bytes));
  if (!f.flood_line.empty()) add("--flood-line", Escaped(f.flood_line));
  if (!f.restless_bytes.empty()) {
    add("--restless", Escaped(f.restless_bytes));
    add("--restless-ms", std::to_string(f.restless_ms));
  }
  if (!f.crash_line.empty()) add("--crash-on", Escaped(f.crash_line));
  return args;
}

Event FromRecord(const vqtsim::ParsedJson& record) {
  static const std::pair<const char*, Event::Kind> kKinds[] = {
      {"connect", Event::Kind::kConnect},
      {"line", Event::Kind::kLine},
      {"disconnect", Event::Kind::kDisconnect},
      {"drop", Event::Kind::kDrop}};
  Event event{Event::Kind::kConnect, record.Int("connection"), ""};
  const std::string kind = record.String("event");
  for (const auto& [name, each] : kKinds) {
    if (kind == name) event.kind = each;
  }
  // The hex form is looked for first and decoded two digits at a time: "0aff" gives the bytes 0x0a
  // and 0xff. A drop's reason goes into the same field as a line's text.
  if (record.Has("hex")) {
    // A line that is not UTF-8: its exact bytes.
    const std::string hex = record.String("hex");
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      event.line.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
  } else if (record.Has("line")) {
    event.line = record.String("line");
  } else if (record.Has("reason")) {
    event.line = record.String("reason");
  }
  return event;
}

}  // namespace

ServiceProcess::ServiceProcess(const vqtsim::ServiceOptions& options, const std::string& program)
    : program_(program) {
  // When this throws, the destructor does not run, but the members already built are destroyed, so
  // folder_ still removes the folder.
  Start(options);
}

ServiceProcess::~ServiceProcess() {
  if (child_) {
    child_->Signal(SIGTERM);
    // Waits for the end of the child before the members go, so that the service is no longer
    // writing into the folder when folder_ removes it.
    child_->Wait();
  }
}

void ServiceProcess::Kill(int signal) {
  if (!child_) return;
  child_->Signal(signal);
  child_->Wait();
  // An empty child_ is what lets Start() launch the service again and makes a second Kill() do
  // nothing.
  child_.reset();
}

void ServiceProcess::Start(const vqtsim::ServiceOptions& options) {
  // Options given while the service runs are ignored; call Kill() first to change them.
  if (child_) return;
  vqtsim::ServiceOptions own = options;
  own.socket_path = path_;
  own.transcript_path = transcript_;
  const std::string replies_path = folder_.File("replies.jsonl");
  {
    // The inner scope closes the file, and so flushes it, before the service is started with its
    // path. Truncating drops the replies of an earlier start.
    std::ofstream replies(replies_path, std::ios::binary | std::ios::trunc);
    for (const auto& [line, reply] : own.replies) {
      replies << vqtsim::JsonObject(vqtsim::JsonObject::KeyOrder::kSorted)
                     .Set("line", line)
                     .Set("reply", reply)
                     .Dump()
              << '\n';
    }
  }
  arguments_ = Arguments(own, replies_path);
  Start();
}

void ServiceProcess::Start() {
  // Uses arguments_ as the last Start(options) left them, so a restart after Kill() repeats the
  // same command line.
  if (child_) return;
  ChildOptions service = ChildOptions::Service();
  service.errors_to_test = true;
  child_ = StartListening(program_, arguments_, service);
  const std::string ready = child_->ReadyLine();
  // The whole line must match, path and line feed included. Dropping the child before the throw
  // leaves the object stopped, so a later Start() is not skipped.
  if (ready != "listening on " + path_ + "\n") {
    child_.reset();
    throw std::runtime_error(program_ + " listens elsewhere: it said \"" + ready + "\"");
  }
  child_->StopReading();  // it says nothing more there, and the test's descriptors are counted
  // The events and the byte offset belong to one transcript and are reset together: an old offset
  // would skip the first records of the new one.
  events_.clear();
  transcript_bytes_ = 0;
}

std::vector<Event> ServiceProcess::Events() const {
  std::ifstream in(transcript_, std::ios::binary);
  // Continues behind the last whole record taken, so repeated calls do not parse the transcript
  // from its beginning. The cache is changed without a lock, so calls on one object must not
  // overlap.
  in.seekg(static_cast<std::streamoff>(transcript_bytes_));
  const std::string more((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only whole records: the service may be writing the last one right now.
  std::size_t start = 0;
  for (std::size_t end; (end = more.find('\n', start)) != std::string::npos; start = end + 1) {
    events_.push_back(FromRecord(vqtsim::ParsedJson(more.substr(start, end - start))));
  }
  // Counts only bytes up to the last line feed. If "A\nBC" was read, start is 2: A is parsed, and
  // the next call reads again from B, by then perhaps a complete record.
  transcript_bytes_ += start;
  return events_;
}

bool ServiceProcess::WaitForOpenConnections(int n, std::chrono::milliseconds bound) const {
  return WaitFor(
      [&] {
        // Recounted from the start at each check: two connects and one disconnect leave 1 open. A
        // drop is not subtracted, because its own disconnect follows and would count twice. With n
        // = 0 this holds at once if nothing has connected yet.
        int open = 0;
        for (const Event& event : Events()) {
          if (event.kind == Event::Kind::kConnect) ++open;
          if (event.kind == Event::Kind::kDisconnect) --open;
        }
        return open == n;
      },
      bound);
}

}  // namespace vqttest
