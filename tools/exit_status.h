// The exit statuses of the vqtcli tool, one for each kind of failure. Scripts rely on them:
// change none.
#ifndef VQTCLI_TOOLS_EXIT_STATUS_H
#define VQTCLI_TOOLS_EXIT_STATUS_H

namespace vqttool {

enum ExitStatus : int {
  kSuccess = 0,
  kUnexpected = 1,     // a failure of no kind below (out of memory, a library exception)
  kUsage = 2,          // bad arguments: unknown option, missing or malformed value
  kUnreachable = 3,    // the CLI service could not be reached, dropped the connection, or
                       // did not come back after a reboot in time
  kRefused = 4,        // the CLI service answered a line with an error text
  kBadName = 5,        // a bad input or output name, state word, raw line, or message field
                       // (a body over its limit included)
  kNoRecipient = 6,    // an e-mail or SMS without a recipient, or with an empty or
                       // multi-line one
  kBadInputReply = 7,  // an input answered neither "high" nor "low"
  kUnknownCard = 8,    // the slot holds no card of a known board type
  kOutputClosed = 9,   // watch: the reader of its standard output went away (a closed pipe,
                       // a hung-up terminal); no sentence, the reader asked for no more
  kRecordingIncomplete = 10,  // the command succeeded, but its --record recording broke off
                              // (standard error said what was lost)
};

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_EXIT_STATUS_H
