/*
 * Supplies the closing texts of the help output: one is put together on each call because it
 * carries values from constants, the other is a fixed array. Main gives the first to the tool's
 * parser and the second to each command's, before the command adds its arguments, so a command can
 * put text of its own in front.
 */
#include "tool_help.h"

#include "body_limit.h"
#include "sentence.h"
#include "service_path.h"

namespace vqttool {

// The two byte limits and the default socket path come from constants and follow them when they
// change. The exit statuses are plain text, to be kept in step by hand with what the commands
// return.
std::string ToolFooter() {
  return std::string(R"(Exit status:
  0  success
  1  unexpected failure
  2  usage error (bad arguments)
  3  the CLI service cannot be reached, dropped the connection, or did not come back in time
  4  the CLI service refused the command
  5  bad input or output name, state word, raw line, or message field (one-line fields;
     a body of at most )") +
         std::to_string(kMaxBodyBytes) + R"( bytes)
  6  no recipient, or an empty or multi-line one
  7  an input answered neither "high" nor "low"
  8  the slot holds no card of a known board type
  9  watch: the reader of its standard output went away (a closed pipe, a hung-up
     terminal), noticed within one interval; no sentence is printed
  10 the command succeeded, but its --record recording is incomplete

A failure prints one sentence on standard error (status 9 prints none).
It shows at most )" +
         std::to_string(kShownValueBytes) +
         R"( bytes of any value (a name, a line, a path, a reply); a longer value is
cut there and followed by its length, as in "<its first bytes>"... (2097152 bytes).

Every argument is checked before the tool connects. Each command has --help; the manual
page is vqtcli(1).

Environment:
  VQT_CLI_SOCKET  the service's socket (default )" +
         kDeviceSocket + R"();
                  --socket sets it
)";
}

// The header's extern declaration gives this const array external linkage; without it the name
// would be local to this file.
const char kCommandFooter[] = R"(Global options (anywhere on the line):
  --socket PATH  the CLI service's socket (sets VQT_CLI_SOCKET)
  --json         input, board and query print one JSON object, watch one per line
  --record FILE  run the command through a recording proxy, both ways into FILE
  --replace-recording  with --record: replace FILE if it is there

Exit statuses and the environment: see vqtcli --help, or man vqtcli.)";

}  // namespace vqttool
