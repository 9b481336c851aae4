// vqt-test-sim: vqt-cli-sim with the faults that only tests need, for the tests whose stand-in
// service runs in a process of its own (service_process.h). Built for the tests, not installed.
#include <CLI/CLI.hpp>
#include <string>

#include "sim/command_line.h"
#include "sim/escapes.h"
#include "sim/service/service_options.h"

int main(int argc, char** argv) {
  CLI::App app("vqt-cli-sim with the faults that only tests need", "vqt-test-sim");
  vqtsim::CommandLine command_line(app);
  vqtsim::ServiceOptions test;  // what only this program sets
  app.add_option("--unknown-reply", test.unknown_reply,
                 "Text before a line that neither the device nor the simulator knows");
  auto& faults = test.faults;
  app.add_option("--greeting-flood", faults.greeting_flood_bytes,
                 "Fault: write N bytes without pause on connect, before the greeting");
  app.add_option("--flood-line", faults.flood_line, "Fault: --flood only before this line");
  app.add_option("--restless", faults.restless_bytes,
                 "Fault: write these bytes every --restless-ms instead of every answer");
  app.add_option("--restless-ms", faults.restless_ms, "The pause between restless writes");
  app.add_option("--crash-on", faults.crash_line,
                 "Fault: answer this line without the prompt, then end at once (SIGKILL)");
  CLI11_PARSE(app, argc, argv);
  return vqtsim::Serve("vqt-test-sim", [&] {
    vqtsim::ServiceOptions options = command_line.Options();
    options.unknown_reply = vqtsim::Unescape(test.unknown_reply);
    options.faults.greeting_flood_bytes = faults.greeting_flood_bytes;
    options.faults.flood_line = vqtsim::Unescape(faults.flood_line);
    options.faults.restless_bytes = vqtsim::Unescape(faults.restless_bytes);
    options.faults.restless_ms = faults.restless_ms;
    options.faults.crash_line = vqtsim::Unescape(faults.crash_line);
    return options;
  });
}
