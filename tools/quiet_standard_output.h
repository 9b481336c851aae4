// Standard output sent to /dev/null while a QuietStandardOutput lives.
//
// Why: a card lookup that meets an unknown board type prints the library's one diagnostic line,
// "Unknown board type: <type>", on standard output. The tool's standard output carries its
// results alone (--json promises one object per line), and the tool tells that failure in a
// sentence of its own on standard error, so the line is dropped. The library has no way to keep
// the line from being written, and the tool takes nothing from it (the type comes with the
// failure, CliFailure::boardTypeOf), so dropping it at the descriptor is the simplest thing that
// keeps the output clean, whatever way the library writes it.
#ifndef VQTCLI_TOOLS_QUIET_STANDARD_OUTPUT_H
#define VQTCLI_TOOLS_QUIET_STANDARD_OUTPUT_H

namespace vqttool {

class QuietStandardOutput {
 public:
  // Flushes what the tool has written so far, then points descriptor 1 at /dev/null. Does
  // nothing when there is no standard output or /dev/null cannot be opened.
  QuietStandardOutput();
  // Drops what was written meanwhile and restores standard output.
  ~QuietStandardOutput();
  QuietStandardOutput(const QuietStandardOutput&) = delete;
  QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

 private:
  int saved_ = -1;  // the tool's standard output while it is quieted
};

}  // namespace vqttool

#endif  // VQTCLI_TOOLS_QUIET_STANDARD_OUTPUT_H
