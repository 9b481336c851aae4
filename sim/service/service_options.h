// How a stand-in CLI service behaves: its texts, its faults, and the device behind it.
#ifndef VQTCLI_SIM_SERVICE_OPTIONS_H
#define VQTCLI_SIM_SERVICE_OPTIONS_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "sim/device/device_model.h"
#include "sim/loop/server_limits.h"

namespace vqtsim {

// The most answer bytes a connection may leave unread. A client that keeps sending without
// reading is dropped beyond it, so that no client can grow the service without bound. Twice
// the largest reply the library accepts.
constexpr std::size_t kMaxUnreadOutputBytes = std::size_t{64} << 20;
// The most lines the service takes from one connection in one round of its loop, in which it
// serves every connection in turn: a client's line waits behind at most this many of each other
// client's, however fast they send (the rest wait in their input, which is not read meanwhile).
constexpr int kMaxLinesPerRound = 16;
// The most memory the service takes, whatever its clients do: kMaxHeldBytes, what the device
// keeps (kMaxOutboxBytes, kMaxDeviceConfigBytes), the handling of one line at a time (a line,
// its answer and its transcript record), and the program itself.
constexpr std::size_t kMaxServiceMemoryBytes = std::size_t{128} << 20;
// The answer to a line over kMaxLineBytes, written (without a prompt) before the drop.
inline const char kLineTooLongReply[] =
    "Error: line too long (over 1048576 bytes); closing the connection\n";

// Misbehaviour on request, so that tests meet what a real service may do.
struct Faults {
  bool no_prompt = false;     // answer a command line without the prompt after the reply
  bool split_prompt = false;  // write the prompt in two writes, split_pause_ms apart
  int split_pause_ms = 20;
  std::string after_prompt;   // bytes written right behind every prompt (in the same write)
  bool silent = false;        // write nothing at all: no greeting, no reply, no prompt
  int close_after_lines = 0;  // > 0: close each connection once it has sent this many lines
                              // (the last one unanswered)
  int delay_ms = 0;           // wait this long before each answer (other clients are served)
  int late_ms = 0;            // wait this long before answering a command line (not the empty
                              // line, so that the prompt is still learnt)
  bool unanswered_empty_line = false;  // answer the empty line with nothing, not even the prompt
  std::size_t flood_bytes = 0;  // > 0: write this many bytes without pause before the answer to
  std::string flood_line;       // this command line ("": to every command line)
  std::size_t greeting_flood_bytes = 0;  // > 0: write this many bytes without pause on connect,
                                         // before the greeting
  // A service that is paused (a loaded device) while it greets: what it writes on connect, the
  // greeting and its prompt, stops for greeting_pause_ms after each of these byte offsets into
  // it. Lines that arrive meanwhile are answered behind the greeting, in order.
  std::vector<std::size_t> greeting_pauses;
  int greeting_pause_ms = 150;
  int late_greeting_ms = 0;  // > 0: greet only this long after the accept (a CLI that a
                             // service starts for each connection); lines wait behind it
  // Every answer written as a program that prints line by line does it: each line's text, its
  // line feed and the prompt each in a write of its own, piece_pause_ms apart, so that the
  // prompt's text inside a reply arrives before the rest of the reply.
  bool write_in_pieces = false;
  int piece_pause_ms = 2;
  // Non-empty: in place of the greeting and of every answer, these bytes are written to each
  // connection every restless_ms for as long as it is open: a service that never goes quiet.
  std::string restless_bytes;
  int restless_ms = 50;
  // Non-empty: this command line's answer is written without its prompt, and then the process
  // ends at once (SIGKILL), as a service that dies in the middle of a reply. Only for a service
  // in a process of its own.
  std::string crash_line;
};

struct ServiceOptions {
  std::string socket_path = "/devices/cli_no_auth/cli.socket";
  std::string greeting = "Device CLI ready.\n";  // written on connect, then the prompt
  std::string prompt = "\ncli> ";                // written after every answer
  std::string transcript_path;                   // JSON Lines of what was seen; "" = none
  std::string outbox_path;                       // JSON Lines of submitted messages; "" = none
  std::map<std::string, std::string> replies;    // fixed answers to exact command lines
  // The answer to a line that neither the device nor the simulator knows: this text, then the
  // line. Tests set "re:", so that every reply names the command it answers.
  std::string unknown_reply = "Error: unknown command: ";
  Faults faults;
  DeviceConfig device;  // cards, inputs, outputs, reset behaviour
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_SERVICE_OPTIONS_H
