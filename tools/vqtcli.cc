// vqtcli: the device's functions from the shell, over the library's public API alone.
//
//   vqtcli input 1.2                 prints "high" or "low" ("-": the name on standard input)
//   vqtcli output relay1 toggle      opens, closes or toggles an output
//   vqtcli board 1                   prints the board type and name of the card in a slot
//   vqtcli email --to 'a;b' ...      has the device send an e-mail to each recipient
//   vqtcli sms --to 'a;b' ...        has the device send an SMS to each recipient
//   vqtcli query LINE / send LINE    raw CLI lines
//   vqtcli reboot [--wait SECONDS]   restarts the device
//
// Every argument is judged before the tool connects (tools/argument_checks.h). Failures go to
// standard error as one sentence and end the program with the status of their kind
// (tools/exit_status.h).
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <vqtcli/vqtcli.h>

#include "argument_checks.h"
#include "bounded_run.h"
#include "exit_status.h"
#include "message_body.h"
#include "recorded_run.h"
#include "sentence.h"
#include "standard_input.h"

namespace vqttool {
namespace {

// More than the fixed part of any line the library builds around a field of the tool's.
constexpr std::size_t kLinePrefixAllowance = 64;
// The library's wait for the service: one quiet period.
constexpr std::chrono::milliseconds kQuietPeriod{100};

const char kDefaultSocket[] = "/devices/cli_no_auth/cli.socket";
const char kSocketVariable[] = "VQT_CLI_SOCKET";
const char kUnknownBoardLine[] = "Unknown board type: ";
const char kUnknownBoardMessage[] = "Could not read board name from CLI";

// The socket the library will use: the same rule as the library's own. While a command runs
// through its recording proxy, the service the proxy forwards to.
std::string SocketPath() {
  if (const char* recorded = RecordedRun::RecordedService()) return recorded;
  const char* value = std::getenv(kSocketVariable);
  return value != nullptr && *value != '\0' ? value : kDefaultSocket;
}

// Why nothing answered at `path`, as far as the file system tells.
std::string UnreachableReason(const std::string& path) {
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    return "the path is too long for a UNIX socket";
  }
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    std::string reason = std::strerror(errno);
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(reason[0]));
    return reason;
  }
  if (!S_ISSOCK(info.st_mode)) return "it is not a socket";
  return "nothing accepted the connection and answered with a prompt";
}

// The service as sentences name it: by its socket's path, which the user may have given.
std::string ServiceAt() { return "the CLI service at " + Shown(SocketPath()); }

ToolError Unreachable() {
  const std::string path = SocketPath();
  return {kUnreachable,
          "cannot reach the CLI service at " + Shown(path) + ": " + UnreachableReason(path)};
}

// `longest` is the longest text the action put into one line. The simulator answers a line
// over its limit with a refusal and drops the connection, and the library reports only the
// drop: a drop after such a line is most likely that refusal.
ToolError Dropped(const std::string& what, std::size_t longest = 0) {
  std::string sentence = ServiceAt() + " stopped answering while " + what;
  if (longest + kLinePrefixAllowance > kMaxBodyBytes) {
    sentence += ": line too long (a line of about " + std::to_string(longest) + " bytes)";
  }
  return {kUnreachable, sentence};
}

// A broken exchange: the library leaves EMSGSIZE in errno when the reply outgrew what it takes
// in, and that is told as such; anything else is a service that stopped answering. `reason` is
// errno as the catch found it.
ToolError Broken(int reason, const std::string& what, std::size_t longest = 0) {
  if (reason == EMSGSIZE) {
    return {kUnreachable, ServiceAt() + " sent more than " + std::to_string(K7_CLI_MAX_READ_BYTES) +
                              " bytes without ending its reply while " + what};
  }
  return Dropped(what, longest);
}

// A line of a multi-line action that the service did not answer before it closed the
// connection or fell silent: the library stopped the action there.
bool Unanswered(const CommandFailureException& e) {
  return !e.command.empty() && e.message.rfind("No answer came from the CLI to [", 0) == 0;
}

// Takes ownership of what the factory returned; null means the service cannot be reached.
template <class T>
std::unique_ptr<T> Obtain(T* object) {
  if (object == nullptr) throw Unreachable();
  return std::unique_ptr<T>(object);
}

// Collects what the library writes to standard output while it lives (its one diagnostic
// line), so that the tool's own output stays clean.
class StdoutCapture {
 public:
  StdoutCapture() {
    std::cout.flush();
    std::fflush(stdout);
    file_ = std::tmpfile();
    if (file_ != nullptr) saved_ = dup(STDOUT_FILENO);
    if (saved_ >= 0 && dup2(fileno(file_), STDOUT_FILENO) < 0) {
      close(saved_);
      saved_ = -1;
    }
  }
  ~StdoutCapture() { Finish(); }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Restores standard output and returns what was written meanwhile.
  std::string Finish() {
    std::string text;
    if (saved_ >= 0) {
      std::cout.flush();
      std::fflush(stdout);
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
      saved_ = -1;
      std::rewind(file_);
      char chunk[256];
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) text.append(chunk, n);
    }
    if (file_ != nullptr) {
      std::fclose(file_);
      file_ = nullptr;
    }
    return text;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

// The board type named in the library's diagnostic line, or "" when there is none.
std::string UnknownTypeFrom(const std::string& captured) {
  const size_t at = captured.find(kUnknownBoardLine);
  if (at == std::string::npos) return "";
  std::string type = captured.substr(at + std::strlen(kUnknownBoardLine));
  if (!type.empty() && type.back() == '\n') type.pop_back();
  return type;
}

ToolError UnknownCard(int slot, const std::string& type) {
  return {kUnknownCard, "slot " + std::to_string(slot) +
                            " holds no card of a known board type (the device reports " +
                            Quote(type) + ")"};
}

// Keys in the order written, as the documentation shows them.
std::string Json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// One line of text on standard output; a text that ends with a line feed gets no other.
void PrintLine(const std::string& text) {
  std::cout << text;
  if (text.empty() || text.back() != '\n') std::cout << '\n';
}

// The longest line of `text` (split at line feeds).
std::size_t LongestLine(const std::string& text) {
  std::size_t longest = 0;
  for (const std::string& line : StringSplitter().splitString(text, '\n')) {
    longest = std::max(longest, line.size());
  }
  return longest;
}

// --- Subcommands -----------------------------------------------------------------------------
// Each runs with arguments that passed their checks; the library's own refusals are still
// turned into sentences, should it judge differently.

// The longest input name read from standard input: far beyond any real name, and a bound on
// what a stream without end (/dev/zero) can make the tool hold.
constexpr std::size_t kMaxInputNameBytes = std::size_t{16} << 20;

// The input name argument; "-" (never a name) reads it from standard input, less one final
// line feed, for names longer than the system lets one argument be (128 KiB on Linux).
std::string InputNameArgument(const std::string& argument) {
  if (argument != "-") return argument;
  // One byte for the final line feed that is dropped, one to see that more follows.
  std::string name = ReadStandardInput(kMaxInputNameBytes + 2, "the input name");
  if (name.size() > kMaxInputNameBytes + 1) {
    throw ToolError{kBadName, "the input name on standard input is longer than " +
                                  std::to_string(kMaxInputNameBytes) + " bytes"};
  }
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

void ReadInput(const std::string& name, bool json) {
  VQTCliFactory factory;
  auto reader = Obtain(factory.getInputControl());
  reader->setInputName(name);
  std::string level;
  StdoutCapture capture;
  try {
    level = reader->tryToReadInputState();
  } catch (const InvalidNameException&) {
    throw ToolError{kBadName,
                    Quote(name) + " is not an input name: write it as SLOT.INPUT, for example 1.2"};
  } catch (const InvalidInputStateException& e) {
    throw ToolError{kBadInputReply, "input " + Shown(name) + " answered " + Quote(e.message) +
                                        ", which is neither high nor low"};
  } catch (const CommandFailureException& e) {
    const int reason = errno;
    const std::string captured = capture.Finish();
    if (e.message == kUnknownBoardMessage) {
      throw UnknownCard(std::atoi(name.c_str()), UnknownTypeFrom(captured));
    }
    throw Broken(reason, "reading input " + Shown(name));
  }
  capture.Finish();
  if (json) {
    std::cout << Json({{"input", name}, {"state", level}}) << '\n';
  } else {
    std::cout << level << '\n';
  }
}

void SetOutput(const std::string& name, const std::string& word) {
  VQTCliFactory factory;
  auto setter = Obtain(factory.getOutputSetter());
  setter->setOutputName(name);
  try {
    setter->checkOutputName();
    setter->tryToSetOutputState(OutputState(word));
  } catch (const InvalidNameException&) {
    throw ToolError{kBadName,
                    Quote(name) + " is not an output name: it must be one line and not empty"};
  } catch (const InvalidOutputStateException&) {
    throw ToolError{kBadName, Quote(word) + " is not a state word: use open, close or toggle"};
  } catch (const CommandFailureException& e) {
    const int reason = errno;
    if (e.command.empty() || Unanswered(e)) {
      throw Broken(reason, "switching output " + Shown(name));
    }
    const size_t open = e.message.find('(');
    const size_t close = e.message.rfind(')');
    std::string reply = open != std::string::npos && close != std::string::npos && close > open
                            ? e.message.substr(open + 1, close - open - 1)
                            : e.message;
    std::replace(reply.begin(), reply.end(), '\n', ' ');
    const bool at_submit = e.command == "help.debug.output.submit";
    throw ToolError{kRefused, std::string("the CLI service refused to ") +
                                  (at_submit ? "switch" : "select") + " output " + Quote(name) +
                                  ": " + Shown(reply)};
  }
}

void ShowBoard(int slot, bool json) {
  CardInfoProvider provider;
  std::string type;
  std::string name;
  bool known = false;
  try {
    provider.get_board_type(slot, type);
    StdoutCapture capture;
    known = provider.get_board_name(slot, name);
    capture.Finish();
  } catch (const CommandFailureException&) {
    const int reason = errno;
    throw Broken(reason, "looking up slot " + std::to_string(slot));
  }
  if (!known) throw UnknownCard(slot, type);
  if (json) {
    std::cout << Json({{"slot", slot}, {"type", type}, {"name", name}}) << '\n';
  } else {
    std::cout << type << ' ' << name << '\n';
  }
}

// A refusal that only the connected library finds: a body holding a NUL or an end-marker line.
ToolError BadBody(const char* kind, const char* end_marker) {
  return {kBadName, std::string("the ") + kind +
                        " was not sent: its body holds a NUL byte or a line reading " + end_marker};
}

std::size_t LongestField(const std::string& to, const std::string& third, const std::string& body) {
  return std::max({to.size(), third.size(), LongestLine(body)});
}

void SendEmail(const std::string& to, const std::string& subject, const std::string& body) {
  VQTCliFactory factory;
  auto sender = Obtain(factory.getEmailMessageSender());
  sender->setMessage(EmailMessage(to, body, subject));
  try {
    sender->tryToSendEmailMessage();
  } catch (const InvalidRecipientException&) {
    throw ToolError{kNoRecipient, "the e-mail was not sent: the library refused its recipients"};
  } catch (const CommandFailureException& e) {
    const int reason = errno;
    if (e.command.empty() || Unanswered(e)) {
      throw Broken(reason, "sending the e-mail (earlier recipients may have it)",
                   LongestField(to, subject, body));
    }
    throw BadBody("e-mail", "-----END mail-----");
  }
}

void SendSms(const std::string& to, const std::string& modem, const std::string& body) {
  VQTCliFactory factory;
  auto sender = Obtain(factory.getSMSMessageSender());
  sender->setSMSMessage(SMSMessage(to, body, modem));
  try {
    sender->tryToSendSMSMessage();
  } catch (const InvalidRecipientException&) {
    throw ToolError{kNoRecipient, "the SMS was not sent: the library refused its recipients"};
  } catch (const CommandFailureException& e) {
    const int reason = errno;
    if (e.command.empty() || Unanswered(e)) {
      throw Broken(reason, "sending the SMS (earlier recipients may have it)",
                   LongestField(to, modem, body));
    }
    throw BadBody("SMS", "-----END sms-----");
  }
}

void Query(const std::string& line, bool json) {
  VQTCliFactory factory;
  auto commander = Obtain(factory.getCliCommander());
  std::string reply;
  try {
    reply = commander->tryToQueryCliCommand(line);
  } catch (const CommandFailureException&) {
    const int reason = errno;
    throw Broken(reason, "answering " + Quote(line), line.size());
  }
  if (json) {
    std::cout << Json({{"command", line}, {"reply", reply}}) << '\n';
  } else if (!reply.empty()) {
    PrintLine(reply);
  }
}

void Send(const std::string& line) {
  VQTCliFactory factory;
  auto commander = Obtain(factory.getCliCommander());
  try {
    commander->tryToSendCliCommand(line);
  } catch (const CommandFailureException&) {
    const int reason = errno;
    throw Broken(reason, "answering " + Quote(line), line.size());
  }
}

// The reboot exchange, as a status for RunBefore: 0 when the line was taken.
int RebootExchange() {
  VQTCliFactory factory;
  std::unique_ptr<Rebooter> rebooter(factory.getRebooter());
  if (rebooter == nullptr) return kUnreachable;
  try {
    rebooter->tryToReboot();
  } catch (const CommandFailureException&) {
    return kRefused;
  }
  return kSuccess;
}

void Reboot() {
  switch (RebootExchange()) {
    case kSuccess:
      return;
    case kUnreachable:
      throw Unreachable();
    default:
      throw Dropped("taking the reboot command");
  }
}

// 0 when a fresh connection to the service opens and learns its prompt.
int Probe() {
  VQTCliFactory factory;
  std::unique_ptr<CliCommander> probe(factory.getCliCommander());
  return probe != nullptr ? 0 : 1;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// Reboots, then waits for the service to go away and answer again. Every exchange runs under
// one deadline, so the tool returns within `wait_seconds` and one quiet period whatever the
// service does: probes start until `wait_seconds` have passed and none outlives the quiet
// period after that.
void RebootAndWait(double wait_seconds) {
  const auto start = Clock::now();
  const auto until = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(wait_seconds));
  const auto hard_deadline = until + kQuietPeriod;
  const std::optional<int> taken = RunBefore(hard_deadline, RebootExchange);
  if (!taken) {
    throw ToolError{kUnreachable, ServiceAt() + " did not take the reboot command within " +
                                      Seconds(wait_seconds) + " s"};
  }
  if (*taken == kUnreachable) throw Unreachable();
  if (*taken != kSuccess) throw Dropped("taking the reboot command");

  const auto pause = [&until] {
    std::this_thread::sleep_for(std::min<Clock::duration>(kQuietPeriod, until - Clock::now()));
  };
  // First see the service go away (a device that restarts without a visible gap gets a short
  // grace period), then wait for it to answer again.
  const auto going_down_until = std::min(until, start + std::chrono::seconds(2));
  bool went_down = false;
  while (Clock::now() < going_down_until) {
    const std::optional<int> answered = RunBefore(hard_deadline, Probe);
    if (answered != 0) {
      went_down = true;
      break;
    }
    pause();
  }
  if (!went_down) return;
  while (Clock::now() < until) {
    if (RunBefore(hard_deadline, Probe) == 0) return;
    if (Clock::now() < until) pause();
  }
  throw ToolError{kUnreachable, ServiceAt() + " did not answer again within " +
                                    Seconds(wait_seconds) + " s of the reboot"};
}

// --- Arguments -------------------------------------------------------------------------------

const char kCommands[] = "input, output, board, email, sms, query, send or reboot";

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

A failure prints one sentence on standard error. It shows at most )" +
         std::to_string(kShownValueBytes) + R"( bytes of any value
(a name, a line, a path, a reply); a longer value is cut there and followed by its length,
as in "<its first bytes>"... (2097152 bytes).

Every argument is checked before the tool connects. Each command has --help; the manual
page is vqtcli(1).

Environment:
  VQT_CLI_SOCKET  the service's socket (default /devices/cli_no_auth/cli.socket);
                  --socket sets it
)";
}

const char kCommandFooter[] = R"(Global options (anywhere on the line):
  --socket PATH  the CLI service's socket (sets VQT_CLI_SOCKET)
  --json         input, board and query print one JSON object
  --record FILE  run the command through a recording proxy, both ways into FILE

Exit statuses and the environment: see vqtcli --help, or man vqtcli.)";

// One sentence for what CLI11 itself refuses; the rest is judged after parsing.
std::string UsageSentence(const CLI::ParseError& error) {
  std::string what = error.what();
  if (error.get_name() == "ArgumentMismatch") {
    const std::string option = what.substr(0, what.find(':'));
    if (what.find("received") != std::string::npos) return option + " may be given only once";
    return option + " needs a value";
  }
  // "could not convert: NAME = VALUE": only flags, which take no value, get here.
  const std::string converting = "ould not convert: ";
  const size_t equals = what.find(" = ");
  if (error.get_name() == "ConversionError" && equals != std::string::npos &&
      what.compare(1, converting.size(), converting) == 0) {
    return what.substr(1 + converting.size(), equals - 1 - converting.size()) +
           " takes no value, not " + Quote(what.substr(equals + 3));
  }
  if (what.size() > 1 && std::islower(static_cast<unsigned char>(what[1]))) {
    what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
  }
  // CLI11's own words may hold a value of the user's: bounded like one.
  return "the arguments are not understood: " + Shown(what);
}

// An argument that looks like an option ("--" alone is an ordinary leftover).
bool LooksLikeOption(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '-' && argument != "--";
}

// What is left over after parsing, and positionals not given, as one sentence; "" when none.
std::string LeftoverSentence(const CLI::App& app) {
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  std::vector<std::string> extras = app.remaining();
  if (chosen.empty()) {
    if (extras.empty()) return std::string("name a command: ") + kCommands;
    if (LooksLikeOption(extras[0])) {
      return Quote(extras[0]) + " is not an option of vqtcli";
    }
    return Quote(extras[0]) + " is not a vqtcli command: use " + kCommands;
  }
  const CLI::App& command = *chosen[0];
  const std::string name = "the " + command.get_name() + " command";
  for (const std::string& extra : command.remaining()) extras.push_back(extra);
  if (!extras.empty()) {
    if (LooksLikeOption(extras[0])) {
      return Quote(extras[0]) + " is not an option of " + name;
    }
    return name + " has no place for " + Quote(extras[0]);
  }
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_positional() && option->count() == 0) {
      return name + " needs " + option->get_name() + ": " + option->get_description();
    }
  }
  return "";
}

}  // namespace

int Main(int argc, char** argv) {
  CLI::App app{"Talk to the device's CLI service: inputs, outputs, messages, raw commands."};
  app.name("vqtcli");
  app.footer(MainFooter());
  // Leftovers and missing arguments are judged after parsing, each in a sentence of its own.
  app.allow_extras();
  app.fallthrough();
  app.set_version_flag("--version", std::string("vqtcli ") + VQTCLI_VERSION_STRING);

  std::string socket;
  bool json = false;
  auto* socket_option =
      app.add_option("--socket", socket, "the CLI service's socket (sets VQT_CLI_SOCKET)")
          ->type_name("PATH");
  app.add_flag("--json", json, "input, board and query print one JSON object");
  std::string record_path;
  app.add_option("--record", record_path,
                 "run the command through a proxy of the tool's own that records every byte "
                 "both ways into FILE (JSON Lines, mode 0600; see vqt-cli-sim(1))")
      ->type_name("FILE")
      ->check([](const std::string& path) {
        return path.empty() ? std::string("a file is needed, not an empty text") : "";
      });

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

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // A missing argument is named by the leftover check, in the command's own words.
    const std::string missing = e.get_name() == "RequiredError" ? LeftoverSentence(app) : "";
    if (missing.empty()) {
      std::cerr << "vqtcli: " << UsageSentence(e) << " (see vqtcli --help)\n";
      return kUsage;
    }
  }
  std::string usage = LeftoverSentence(app);
  if (usage.empty() && socket_option->count() > 0 && socket.empty()) {
    usage = "--socket needs a path, not an empty text";
  }
  if (!usage.empty()) {
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    const std::string help =
        chosen.empty() ? "vqtcli --help" : "vqtcli " + chosen[0]->get_name() + " --help";
    std::cerr << "vqtcli: " << usage << " (see " << help << ")\n";
    return kUsage;
  }
  if (!socket.empty()) setenv(kSocketVariable, socket.c_str(), 1);

  try {
    // Every argument first, so that a bad one fails alike with or without a service.
    int slot = 0;
    double wait_seconds = 0;
    if (*input) {
      input_name = InputNameArgument(input_name);
      CheckInputName(input_name);
    }
    if (*output) {
      CheckOutputName(output_name);
      CheckStateWord(output_word);
    }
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

    const RecordedRun recorded(record_path, SocketPath());
    if (*input) ReadInput(input_name, json);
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
    const int reason = errno;
    std::cerr << "vqtcli: " << Broken(reason, "answering").sentence << '\n';
    return kUnreachable;
  } catch (const std::exception& e) {
    std::cerr << "vqtcli: the command failed: " << Shown(e.what()) << '\n';
    return kUnexpected;
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "vqtcli: cannot write to standard output\n";
    return kUnexpected;
  }
  return kSuccess;
}

}  // namespace vqttool

int main(int argc, char** argv) { return vqttool::Main(argc, argv); }
