// vqtcli: the device's functions from the shell, over the library's public API alone.
//
//   vqtcli input 1.2                 prints "high" or "low" ("-": the name on standard input)
//   vqtcli output relay1 toggle      opens, closes or toggles an output
//   vqtcli board 1                   prints the board type and name of the card in a slot
//   vqtcli email --to 'a;b' ...      has the device send an e-mail to each recipient
//   vqtcli sms --to 'a;b' ...        has the device send an SMS to each recipient
//   vqtcli query LINE / send LINE    raw CLI lines
//   vqtcli reboot [--wait SECONDS]   restarts the device
//   vqtcli watch 1.1 1.2             prints each level, then each change (tools/watch.h)
//
// The command line is judged first (tools/usage.h), then every argument before the tool
// connects (tools/argument_checks.h); the commands are in tools/commands.h and tools/reboot.h.
// Failures go to standard error as one sentence (tools/failure_sentences.h) and end the program
// with the status of their kind (tools/exit_status.h).
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include <vqtcli/vqtcli.h>

#include "argument_checks.h"
#include "commands.h"
#include "exit_status.h"
#include "failure_sentences.h"
#include "message_body.h"
#include "reboot.h"
#include "recorded_run.h"
#include "sentence.h"
#include "service_path.h"
#include "standard_descriptors.h"
#include "standard_input.h"
#include "usage.h"
#include "watch.h"

namespace vqttool {
namespace {

// The longest input name read from standard input: far beyond any real name, and a bound on
// what a stream without end (/dev/zero) can make the tool hold.
constexpr std::size_t kMaxInputNameBytes = std::size_t{16} << 20;

// The input name argument; "-" (never a name) reads it from standard input, less one final
// line feed, for names longer than the system lets one argument be (128 KiB on Linux).
std::string InputNameArgument(const std::string& argument) {
  if (argument != "-") return argument;
  // One byte for the final line feed that is dropped, one to see that more follows.
  std::string name = ReadStandardInput(kMaxInputNameBytes + 2, "the input name");
  if (name.size() > kMaxInputNameBytes + 1) throw InputNameTooLong(kMaxInputNameBytes);
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

std::string MainFooter() {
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
It shows at most )" + std::to_string(kShownValueBytes) +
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

const char kCommandFooter[] = R"(Global options (anywhere on the line):
  --socket PATH  the CLI service's socket (sets VQT_CLI_SOCKET)
  --json         input, board and query print one JSON object, watch one per line
  --record FILE  run the command through a recording proxy, both ways into FILE
  --replace-recording  with --record: replace FILE if it is there

Exit statuses and the environment: see vqtcli --help, or man vqtcli.)";

}  // namespace

int Main(int argc, char** argv) {
  FillClosedStandardDescriptors();
  CLI::App app{"Talk to the device's CLI service: inputs, outputs, messages, raw commands."};
  app.name("vqtcli");
  app.footer(MainFooter());
  // Leftovers and missing arguments are judged after parsing, each in a sentence of its own
  // (tools/usage.h).
  app.allow_extras();
  app.fallthrough();
  app.set_version_flag("--version", std::string("vqtcli ") + VQTCLI_VERSION_STRING);

  std::string socket;
  bool json = false;
  app.add_option("--socket", socket, "the CLI service's socket (sets VQT_CLI_SOCKET)")
      ->type_name("PATH");
  app.add_flag("--json", json, "input, board and query print one JSON object, watch one per line");
  std::string record_path;
  app.add_option("--record", record_path,
                 "run the command through a proxy of the tool's own that records every byte "
                 "both ways into FILE (JSON Lines, mode 0600; see vqt-cli-sim(1))")
      ->type_name("FILE")
      ->check([](const std::string& path) {
        return path.empty() ? std::string("a file is needed, not an empty text") : "";
      });
  bool replace_recording = false;
  app.add_flag("--replace-recording", replace_recording,
               "with --record: replace FILE if it is there (otherwise an existing FILE is "
               "refused)");

  const auto add_command = [&app](const char* name, const char* description) {
    CLI::App* command = app.add_subcommand(name, description);
    command->footer(kCommandFooter);
    command->allow_extras();
    return command;
  };
  const std::string body_help = "the body (at most " + std::to_string(kMaxBodyBytes) +
                                " bytes); without --text, standard input is read to its end "
                                "and one final line feed dropped";

  std::string input_name;
  auto* input = add_command("input", "print the level of an input: high or low");
  input
      ->add_option("INPUT", input_name,
                   "SLOT.INPUT, for example 1.2; - reads it from standard input")
      ->required()
      ->type_name("");

  std::string output_name;
  std::string output_word;
  auto* output = add_command("output", "open, close or toggle a named output");
  output->add_option("NAME", output_name, "the output's name, for example relay1")
      ->required()
      ->type_name("");
  output->add_option("STATE", output_word, "open, close or toggle")->required()->type_name("");

  std::string slot_text;
  auto* board = add_command("board", "print the board type and name of a slot's card");
  board->add_option("SLOT", slot_text, "the slot number, from 1 up")->required()->type_name("");

  std::string email_to;
  std::string email_subject;
  std::string email_text;
  auto* email = add_command("email", "send an e-mail to each recipient");
  email->add_option("--to", email_to, "recipients separated by ';'")->type_name("LIST");
  email->add_option("--subject", email_subject, "the subject line")->type_name("TEXT");
  auto* email_text_option = email->add_option("--text", email_text, body_help)->type_name("TEXT");

  std::string sms_to;
  std::string sms_modem;
  std::string sms_text;
  auto* sms = add_command("sms", "send an SMS to each recipient");
  sms->add_option("--to", sms_to, "recipients separated by ';'")->type_name("LIST");
  sms->add_option("--modem", sms_modem, "the modem to send with")->type_name("TEXT");
  auto* sms_text_option = sms->add_option("--text", sms_text, body_help)->type_name("TEXT");

  std::string query_line;
  auto* query = add_command("query", "send one raw CLI line and print the reply");
  query->add_option("LINE", query_line, "the CLI line, without line breaks")
      ->required()
      ->type_name("");

  std::string send_line;
  auto* send = add_command("send", "send one raw CLI line; the reply is dropped");
  send->add_option("LINE", send_line, "the CLI line, without line breaks")
      ->required()
      ->type_name("");

  std::string wait_text;
  auto* reboot = add_command("reboot", "restart the device");
  auto* wait_option =
      reboot
          ->add_option("--wait", wait_text,
                       "return only once the service answers again; fail after SECONDS (up to " +
                           std::to_string(kMaxWaitSeconds) + ")")
          ->type_name("SECONDS");

  std::vector<std::string> watch_names;
  std::string interval_text;
  std::string count_text;
  auto* watch =
      add_command("watch", "print each input's level, then a line for each change, until stopped");
  watch->footer(WatchHelp() + "\n\n" + kCommandFooter);
  watch->add_option("INPUT", watch_names, "SLOT.INPUT, one or more, for example 1.1 1.2")
      ->required()
      ->type_name("");
  auto* interval_option =
      watch
          ->add_option("--interval", interval_text,
                       "seconds from one read of the inputs to the next (default 0.2, up to " +
                           std::to_string(kMaxWaitSeconds) + ")")
          ->type_name("SECONDS");
  auto* count_option =
      watch
          ->add_option("--count", count_text, "end after N changes (default: on SIGINT or SIGTERM)")
          ->type_name("N");
  const auto given = [](const CLI::Option* option, const std::string& value) {
    return option->count() > 0 ? std::optional<std::string>(value) : std::nullopt;
  };

  try {
    const std::string usage = ParseCommandLine(app, argc, argv);
    if (!usage.empty()) {
      std::cerr << "vqtcli: " << usage << '\n';
      return kUsage;
    }
  } catch (const CLI::Success& e) {
    return app.exit(e);
  }
  if (replace_recording && record_path.empty()) {
    std::cerr << "vqtcli: --replace-recording goes with --record\n";
    return kUsage;
  }
  if (!socket.empty()) setenv(kSocketVariable, socket.c_str(), 1);
  bool recording_complete = true;

  try {
    // Every argument first, so that a bad one fails alike with or without a service.
    int slot = 0;
    double wait_seconds = 0;
    if (*input) {
      input_name = InputNameArgument(input_name);
      slot = CheckInputName(input_name);
    }
    if (*output) CheckOutputWords(output_name, output_word);
    if (*board) slot = ParseSlotNumber(slot_text);
    if (*email) {
      CheckRecipients(email_to, "e-mail");
      CheckMessageField(email_subject, "subject", "e-mail");
    }
    if (*sms) {
      CheckRecipients(sms_to, "SMS");
      CheckMessageField(sms_modem, "modem", "SMS");
    }
    if (*query) CheckRawLine(query_line);
    if (*send) CheckRawLine(send_line);
    if (*reboot && wait_option->count() > 0) wait_seconds = ParseWaitSeconds(wait_text);
    WatchPlan watch_plan;
    if (*watch) {
      watch_plan = PlanWatch(watch_names, given(interval_option, interval_text),
                             given(count_option, count_text), json);
    }

    RecordedRun recorded(record_path, SocketPath(), replace_recording);
    if (*input) ReadInput(input_name, slot, json);
    if (*output) SetOutput(output_name, output_word);
    if (*board) ShowBoard(slot, json);
    if (*email) {
      SendEmail(email_to, email_subject,
                MessageBody(email_text_option->count() > 0, email_text, "e-mail"));
    }
    if (*sms)
      SendSms(sms_to, sms_modem, MessageBody(sms_text_option->count() > 0, sms_text, "SMS"));
    if (*query) Query(query_line, json);
    if (*send) Send(send_line);
    if (*reboot) {
      if (wait_option->count() > 0) {
        RebootAndWait(wait_seconds);
      } else {
        Reboot();
      }
    }
    const bool output_closed = *watch && Watch(watch_plan) == WatchEnd::kOutputClosed;
    recording_complete = recorded.End();
    if (output_closed) return kOutputClosed;
  } catch (const ToolError& e) {
    std::cerr << "vqtcli: " << e.sentence << '\n';
    return e.status;
  } catch (const InitialisationFailureException&) {
    std::cerr << "vqtcli: " << Unreachable().sentence << '\n';
    return kUnreachable;
  } catch (const NotInitialisedExcpetion&) {
    std::cerr << "vqtcli: " << Unreachable().sentence << '\n';
    return kUnreachable;
  } catch (const CommandFailureException&) {
    std::cerr << "vqtcli: " << Broken(CliFailure::kindOf(), "answering").sentence << '\n';
    return kUnreachable;
  } catch (const std::exception& e) {
    std::cerr << "vqtcli: " << Unexpected(e.what()).sentence << '\n';
    return kUnexpected;
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "vqtcli: " << CannotWriteOutput().sentence << '\n';
    return kUnexpected;
  }
  return recording_complete ? kSuccess : kRecordingIncomplete;
}

}  // namespace vqttool

int main(int argc, char** argv) { return vqttool::Main(argc, argv); }
