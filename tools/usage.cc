#include "usage.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "sentence.h"

namespace vqttool {
namespace {

// The commands by name, as "input, output, ... or reboot".
std::string CommandList(CLI::App& app) {
  const std::vector<CLI::App*> commands = app.get_subcommands([](CLI::App*) { return true; });
  std::string list;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (i > 0) list += i + 1 == commands.size() ? " or " : ", ";
    list += commands[i]->get_name();
  }
  return list;
}

// The command given, or null.
CLI::App* Chosen(CLI::App& app) {
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  return chosen.empty() ? nullptr : chosen[0];
}

// The options that apply: the tool's own, then the chosen command's.
std::vector<CLI::Option*> OptionsInUse(CLI::App& app) {
  std::vector<CLI::Option*> options = app.get_options();
  if (CLI::App* command = Chosen(app)) {
    for (CLI::Option* option : command->get_options()) options.push_back(option);
  }
  return options;
}

// An option given more than once, or a flag given a value ("--json=maybe"), in the order the
// parser runs the options; "" when none.
std::string MisusedOption(CLI::App& app) {
  for (const CLI::Option* option : OptionsInUse(app)) {
    if (option->get_positional() || option->count() == 0) continue;
    if (option->get_expected_max() > 0) {
      if (option->count() > 1) return option->get_name() + " may be given only once";
      continue;
    }
    try {
      option->as<bool>();
    } catch (const CLI::ConversionError&) {
      std::string values;  // each value given, as in "--json=1 --json=maybe"
      for (const std::string& value : option->results()) {
        values += (&value == &option->results().front() ? "" : ",") + value;
      }
      return option->get_name() + " takes no value, not " + Quote(values);
    }
  }
  return "";
}

// An argument that looks like an option ("--" alone is an ordinary leftover).
bool LooksLikeOption(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '-' && argument != "--";
}

// The command's form with its positionals, as in "vqtcli output NAME STATE".
std::string CommandForm(const CLI::App& command) {
  std::string form = "vqtcli " + command.get_name();
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_positional()) form += " " + option->get_name();
  }
  return form;
}

// An option of the tool that took a command's name as its value ("vqtcli --socket input 1.2"
// gives --socket the path "input"), when no command is left; "" when none did.
std::string OptionTookCommand(CLI::App& app) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional() || option->get_expected_max() == 0 || option->count() == 0) {
      continue;
    }
    const std::string value = option->results().back();
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
      if (command->get_name() != value) continue;
      const std::string what = option->get_type_name();
      return option->get_name() + " took " + Quote(value) + " as its " + what +
             ", leaving no command: give the " + what + " before the command, as in vqtcli " +
             option->get_name() + " " + what + " " + value + " ...";
    }
  }
  return "";
}

// What is left over after parsing, and positionals not given, as one sentence; "" when none.
// The first `before_command` of the tool's leftovers stood before the command on the line.
std::string LeftoverSentence(CLI::App& app, std::size_t before_command) {
  std::vector<std::string> extras = app.remaining();
  CLI::App* command = Chosen(app);
  if (command == nullptr) {
    if (const std::string took = OptionTookCommand(app); !took.empty()) return took;
    if (extras.empty()) return "name a command: " + CommandList(app);
    if (LooksLikeOption(extras[0])) return Quote(extras[0]) + " is not an option of vqtcli";
    return Quote(extras[0]) + " is not a vqtcli command: use " + CommandList(app);
  }
  const std::string name = "the " + command->get_name() + " command";
  for (const std::string& extra : command->remaining()) extras.push_back(extra);
  if (!extras.empty()) {
    if (LooksLikeOption(extras[0])) return Quote(extras[0]) + " is not an option of " + name;
    if (before_command > 0) {
      return Quote(extras[0]) + " stands before " + name + ": the command comes first, as in " +
             CommandForm(*command);
    }
    return name + " has no place for " + Quote(extras[0]);
  }
  for (const CLI::Option* option : command->get_options()) {
    if (option->get_positional() && option->count() == 0) {
      return name + " needs " + option->get_name() + ": " + option->get_description();
    }
  }
  return "";
}

// An option's value that must not be empty, given empty; "" when none.
std::string EmptyValue(CLI::App& app) {
  const CLI::Option* socket = app.get_option_no_throw("--socket");
  if (socket != nullptr && socket->count() > 0 && socket->as<std::string>().empty()) {
    return "--socket needs a path, not an empty text";
  }
  return "";
}

// Every option of the tool and of its commands keeps the last of several values instead of
// the parser refusing them, so that MisusedOption can tell them.
void KeepLastValues(CLI::App& app) {
  std::vector<CLI::Option*> options = app.get_options();
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    for (CLI::Option* option : command->get_options()) options.push_back(option);
  }
  for (CLI::Option* option : options) {
    if (option->get_expected_max() > 0)
      option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
}

// The parser's own words for what it refused, bounded like any value: told only when nothing
// above names the fault.
std::string NotUnderstood(std::string words) {
  if (words.size() > 1 && std::islower(static_cast<unsigned char>(words[1]))) {
    words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  }
  return "the arguments are not understood: " + Shown(words);
}

std::string WithToolHelp(const std::string& sentence) { return sentence + " (see vqtcli --help)"; }

std::string WithCommandHelp(CLI::App& app, const std::string& sentence) {
  const CLI::App* command = Chosen(app);
  return sentence + " (see vqtcli " + (command != nullptr ? command->get_name() + " " : "") +
         "--help)";
}

}  // namespace

std::string ParseCommandLine(CLI::App& app, int argc, char** argv) {
  KeepLastValues(app);
  // The parser keeps the tool's leftovers in the order it met them, those after the command
  // included (they fall through to the tool); how many it held when the command began tells
  // which stood before it.
  // (Shared with the callbacks, which the commands keep.)
  const auto before_command = std::make_shared<std::size_t>(0);
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    command->preparse_callback(
        [&app, before_command](std::size_t) { *before_command = app.remaining_size(); });
  }
  std::string refused;  // the parser's words, when it stopped after reading every argument
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success&) {
    throw;
  } catch (const CLI::ArgumentMismatch&) {
    // With every option keeping its last value, the parser refuses while reading the
    // arguments only an option left without a value. Such an option takes the next argument
    // whatever it is, so it ended the line ("--to", or "--to=").
    const std::string last = argv[argc - 1];
    return WithToolHelp(last.substr(0, last.find('=')) + " needs a value");
  } catch (const CLI::ConversionError& e) {
    refused = e.what();  // a flag given a value, found by MisusedOption
  } catch (const CLI::RequiredError& e) {
    refused = e.what();  // a positional not given, found by LeftoverSentence
  } catch (const CLI::ParseError& e) {
    return WithToolHelp(NotUnderstood(e.what()));
  }
  if (const std::string misused = MisusedOption(app); !misused.empty()) {
    return WithToolHelp(misused);
  }
  if (const std::string leftover = LeftoverSentence(app, *before_command); !leftover.empty()) {
    return WithCommandHelp(app, leftover);
  }
  if (!refused.empty()) return WithToolHelp(NotUnderstood(refused));
  if (const std::string empty = EmptyValue(app); !empty.empty()) {
    return WithCommandHelp(app, empty);
  }
  return "";
}

}  // namespace vqttool
