// vqtcli: the device's functions from the shell, over the library's public API alone.
//
//   vqtcli input 1.2                 prints "high" or "low"
//   vqtcli output relay1 toggle      opens, closes or toggles an output
//   vqtcli board 1                   prints the board type and name of the card in a slot
//   vqtcli email --to 'a;b' ...      has the device send an e-mail to each recipient
//   vqtcli sms --to 'a;b' ...        has the device send an SMS to each recipient
//   vqtcli query LINE / send LINE    raw CLI lines
//   vqtcli reboot [--wait SECONDS]   restarts the device
//
// Failures go to standard error as one sentence and end the program with the status of their
// kind (tools/exit_status.h).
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
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <vqtcli/vqtcli.h>

#include "exit_status.h"

namespace vqttool {
namespace {

const char kDefaultSocket[] = "/devices/cli_no_auth/cli.socket";
const char kSocketVariable[] = "VQT_CLI_SOCKET";
const char kUnknownBoardLine[] = "Unknown board type: ";
const char kUnknownBoardMessage[] = "Could not read board name from CLI";

// A failure that ends the program: its exit status and the sentence for standard error.
struct ToolError {
  ExitStatus status;
  std::string sentence;
};

// The socket the library will use: the same rule as the library's own.
std::string SocketPath() {
  const char* value = std::getenv(kSocketVariable);
  return value != nullptr && *value != '\0' ? value : kDefaultSocket;
}

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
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

ToolError Unreachable() {
  const std::string path = SocketPath();
  return {kUnreachable, "cannot reach the CLI service at " + path + ": " + UnreachableReason(path)};
}

ToolError Dropped(const std::string& what) {
  return {kUnreachable, "the CLI service at " + SocketPath() + " stopped answering while " + what};
}

// A broken exchange: the library leaves EMSGSIZE in errno when the reply outgrew what it takes
// in, and that is told as such; anything else is a service that stopped answering. `reason` is
// errno as the catch found it.
ToolError Broken(int reason, const std::string& what) {
  if (reason == EMSGSIZE) {
    return {kUnreachable, "the CLI service at " + SocketPath() + " sent more than " +
                              std::to_string(K7_CLI_MAX_READ_BYTES) +
                              " bytes without ending its reply while " + what};
  }
  return Dropped(what);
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

std::string Json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One line of text on standard output; a text that ends with a line feed gets no other.
void PrintLine(const std::string& text) {
  std::cout << text;
  if (text.empty() || text.back() != '\n') std::cout << '\n';
}

// --- Subcommands -----------------------------------------------------------------------------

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
    throw ToolError{kBadInputReply, "input " + name + " answered " + Quote(e.message) +
                                        ", which is neither high nor low"};
  } catch (const CommandFailureException& e) {
    const int reason = errno;
    const std::string captured = capture.Finish();
    if (e.message == kUnknownBoardMessage) {
      throw UnknownCard(std::atoi(name.c_str()), UnknownTypeFrom(captured));
    }
    throw Broken(reason, "reading input " + name);
  }
  capture.Finish();
  if (json) {
    std::cout << Json({{"input", name}, {"state", level}}) << '\n';
  } else {
    std::cout << level << '\n';
  }
}

void SetOutput(const std::string& name, const std::string& word) {
  OutputState state(word);
  if (!state.isOpen() && !state.isClose() && !state.isToggle()) {
    throw ToolError{kBadName, Quote(word) + " is not a state word: use open, close or toggle"};
  }
  VQTCliFactory factory;
  auto setter = Obtain(factory.getOutputSetter());
  setter->setOutputName(name);
  try {
    setter->checkOutputName();
    setter->tryToSetOutputState(state);
  } catch (const InvalidNameException&) {
    throw ToolError{kBadName,
                    Quote(name) + " is not an output name: it must be one line and not empty"};
  } catch (const InvalidOutputStateException&) {
    throw ToolError{kBadName, Quote(word) + " is not a state word: use open, close or toggle"};
  } catch (const CommandFailureException& e) {
    const int reason = errno;
    if (e.command.empty() || Unanswered(e)) throw Broken(reason, "switching output " + name);
    const size_t open = e.message.find('(');
    const size_t close = e.message.rfind(')');
    std::string reply = open != std::string::npos && close != std::string::npos && close > open
                            ? e.message.substr(open + 1, close - open - 1)
                            : e.message;
    std::replace(reply.begin(), reply.end(), '\n', ' ');
    const bool at_submit = e.command == "help.debug.output.submit";
    throw ToolError{kRefused, std::string("the CLI service refused to ") +
                                  (at_submit ? "switch" : "select") + " output " + Quote(name) +
                                  ": " + reply};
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

// The message body: --text when given, else all of standard input less one final line feed.
std::string Body(const CLI::Option* text_option, const std::string& text) {
  if (text_option->count() > 0) return text;
  std::string body{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  if (!body.empty() && body.back() == '\n') body.pop_back();
  return body;
}

ToolError NoRecipient(const std::string& to, const char* kind) {
  if (to.empty()) {
    return {kNoRecipient,
            std::string("the ") + kind + " has no recipient: name them with --to 'a;b'"};
  }
  return {kNoRecipient, std::string("the ") + kind +
                            " was not sent: a recipient holds a line break or a NUL byte"};
}

ToolError BadField(const std::string& field, const char* kind, const char* end_marker) {
  if (field == "body") {
    return {kBadName, std::string("the ") + kind +
                          " was not sent: its body holds a NUL byte or a line reading " +
                          end_marker};
  }
  return {kBadName, std::string("the ") + kind + " was not sent: its " + field +
                        " holds a line break or a NUL byte"};
}

void SendEmail(const std::string& to, const std::string& subject, const std::string& body) {
  VQTCliFactory factory;
  auto sender = Obtain(factory.getEmailMessageSender());
  sender->setMessage(EmailMessage(to, body, subject));
  try {
    sender->tryToSendEmailMessage();
  } catch (const InvalidRecipientException&) {
    throw NoRecipient(to, "e-mail");
  } catch (const CommandFailureException& e) {
    const int reason = errno;
    if (e.command.empty() || Unanswered(e)) {
      throw Broken(reason, "sending the e-mail (earlier recipients may have it)");
    }
    const bool subject_line = e.command.rfind("help.debug.email.subject=", 0) == 0;
    throw BadField(subject_line ? "subject" : "body", "e-mail", "-----END mail-----");
  }
}

void SendSms(const std::string& to, const std::string& modem, const std::string& body) {
  VQTCliFactory factory;
  auto sender = Obtain(factory.getSMSMessageSender());
  sender->setSMSMessage(SMSMessage(to, body, modem));
  try {
    sender->tryToSendSMSMessage();
  } catch (const InvalidRecipientException&) {
    throw NoRecipient(to, "SMS");
  } catch (const CommandFailureException& e) {
    const int reason = errno;
    if (e.command.empty() || Unanswered(e)) {
      throw Broken(reason, "sending the SMS (earlier recipients may have it)");
    }
    const bool modem_line = e.command.rfind("help.debug.sms.modem=", 0) == 0;
    throw BadField(modem_line ? "modem" : "body", "SMS", "-----END sms-----");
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
    throw Broken(reason, "answering " + Quote(line));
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
    throw Broken(reason, "answering " + Quote(line));
  }
}

// True when a fresh connection to the service opens and learns its prompt.
bool ServiceAnswers() {
  VQTCliFactory factory;
  std::unique_ptr<CliCommander> probe(factory.getCliCommander());
  return probe != nullptr;
}

void Reboot(const CLI::Option* wait_option, double wait_seconds) {
  {
    VQTCliFactory factory;
    auto rebooter = Obtain(factory.getRebooter());
    try {
      rebooter->tryToReboot();
    } catch (const CommandFailureException&) {
      const int reason = errno;
      throw Broken(reason, "taking the reboot command");
    }
  }
  if (wait_option->count() == 0) return;

  // First see the service go away (a device that restarts without a visible gap gets a short
  // grace period), then wait for it to answer again.
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(wait_seconds));
  const auto going_down_until = std::min(deadline, start + std::chrono::seconds(2));
  bool went_down = false;
  while (Clock::now() < going_down_until) {
    if (!ServiceAnswers()) {
      went_down = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!went_down) return;
  while (Clock::now() < deadline) {
    if (ServiceAnswers()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", wait_seconds);
  throw ToolError{kUnreachable, "the CLI service at " + SocketPath() +
                                    " did not answer again within " + seconds + " s of the reboot"};
}

const char kFooter[] = R"(Exit status:
  0  success
  1  unexpected failure
  2  usage error (bad arguments)
  3  the CLI service cannot be reached, dropped the connection, or did not come back in time
  4  the CLI service refused the command
  5  bad input or output name, state word, or message field
  6  no recipient
  7  an input answered neither "high" nor "low"
  8  the slot holds no card of a known board type

Environment:
  VQT_CLI_SOCKET  the service's socket (default /devices/cli_no_auth/cli.socket);
                  --socket sets it)";

}  // namespace

int Main(int argc, char** argv) {
  CLI::App app{"Talk to the device's CLI service: inputs, outputs, messages, raw commands."};
  app.name("vqtcli");
  app.footer(kFooter);
  app.require_subcommand(1);
  app.fallthrough();
  app.set_version_flag("--version", std::string("vqtcli ") + VQTCLI_VERSION_STRING);

  std::string socket;
  bool json = false;
  app.add_option("--socket", socket, "the CLI service's socket (sets VQT_CLI_SOCKET)");
  app.add_flag("--json", json, "input, board and query print one JSON object");

  std::string input_name;
  auto* input = app.add_subcommand("input", "print the level of an input: high or low");
  input->add_option("INPUT", input_name, "SLOT.INPUT, for example 1.2")->required();

  std::string output_name;
  std::string output_word;
  auto* output = app.add_subcommand("output", "open, close or toggle a named output");
  output->add_option("NAME", output_name, "the output's name, for example relay1")->required();
  output->add_option("STATE", output_word, "open, close or toggle")->required();

  int slot = 0;
  auto* board = app.add_subcommand("board", "print the board type and name of a slot's card");
  board->add_option("SLOT", slot, "the slot number")->required();

  std::string email_to;
  std::string email_subject;
  std::string email_text;
  auto* email =
      app.add_subcommand("email",
                         "send an e-mail to each recipient; the body is read from standard input "
                         "unless --text gives it");
  email->add_option("--to", email_to, "recipients separated by ';'");
  email->add_option("--subject", email_subject, "the subject line");
  auto* email_text_option = email->add_option("--text", email_text, "the body");

  std::string sms_to;
  std::string sms_modem;
  std::string sms_text;
  auto* sms = app.add_subcommand(
      "sms",
      "send an SMS to each recipient; the body is read from standard input unless "
      "--text gives it");
  sms->add_option("--to", sms_to, "recipients separated by ';'");
  sms->add_option("--modem", sms_modem, "the modem to send with");
  auto* sms_text_option = sms->add_option("--text", sms_text, "the body");

  std::string query_line;
  auto* query = app.add_subcommand("query", "send one raw CLI line and print the reply");
  query->add_option("LINE", query_line, "the CLI line")->required();

  std::string send_line;
  auto* send = app.add_subcommand("send", "send one raw CLI line; the reply is dropped");
  send->add_option("LINE", send_line, "the CLI line")->required();

  double wait_seconds = 0;
  auto* reboot = app.add_subcommand("reboot", "restart the device");
  auto* wait_option =
      reboot
          ->add_option("--wait", wait_seconds,
                       "return only once the service answers again; fail after SECONDS")
          ->check(CLI::NonNegativeNumber);

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    if (what.size() > 1 && std::islower(static_cast<unsigned char>(what[1]))) {
      what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
    }
    std::cerr << "vqtcli: " << what << " (see vqtcli --help)\n";
    return kUsage;
  }

  if (!socket.empty()) setenv(kSocketVariable, socket.c_str(), 1);

  try {
    if (*input) ReadInput(input_name, json);
    if (*output) SetOutput(output_name, output_word);
    if (*board) ShowBoard(slot, json);
    if (*email) SendEmail(email_to, email_subject, Body(email_text_option, email_text));
    if (*sms) SendSms(sms_to, sms_modem, Body(sms_text_option, sms_text));
    if (*query) Query(query_line, json);
    if (*send) Send(send_line);
    if (*reboot) Reboot(wait_option, wait_seconds);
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
    std::cerr << "vqtcli: the command failed: " << e.what() << '\n';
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
