// A C++ host: every device object through the factory, one action each.
//
//   cpp_host INPUT OUTPUT RECIPIENTS
//   e.g. VQT_CLI_SOCKET=/tmp/sim.sock cpp_host 1.2 relay1 'ops@example.com;+4912345'
//
// Reads the input, toggles the output, sends an e-mail and an SMS to the recipients, queries
// a raw line and reboots the device. Exits 1 when the service cannot be reached, 2 when an
// action fails.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include <vqtcli/vqtcli.h>

namespace {

// The factory hands out new objects, owned by the caller, or null when the CLI service cannot
// be reached. Each object holds a connection of its own until it is destroyed.
template <class T>
std::unique_ptr<T> Own(T* object) {
  if (object == nullptr) {
    std::cerr << "cpp_host: cannot reach the CLI service\n";
    std::exit(1);
  }
  return std::unique_ptr<T>(object);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: cpp_host INPUT OUTPUT RECIPIENTS\n";
    return 2;
  }
  const std::string input = argv[1], output = argv[2], recipients = argv[3];
  std::cout << "vqtcli " << VQTCLI_VERSION_STRING << "\n";

  VQTCliFactory factory;
  try {
    auto reader = Own(factory.getInputControl());
    reader->setInputName(input);
    std::cout << "input " << input << ": " << reader->tryToReadInputState() << "\n";

    auto setter = Own(factory.getOutputSetter());
    setter->setOutputName(output);
    setter->checkOutputName();  // the empty name is not checked by the switch itself
    setter->tryToSetOutputState(OutputState("toggle"));
    std::cout << "output " << output << ": toggled\n";

    auto mail = Own(factory.getEmailMessageSender());
    mail->setMessage(EmailMessage(recipients, "Input " + input + " was read.", "Host report"));
    mail->tryToSendEmailMessage();  // one e-mail per recipient
    std::cout << "e-mail sent to " << recipients << "\n";

    auto sms = Own(factory.getSMSMessageSender());
    sms->setSMSMessage(SMSMessage(recipients, "Output " + output + " toggled.", ""));
    sms->tryToSendSMSMessage();
    std::cout << "SMS sent to " << recipients << "\n";

    auto commander = Own(factory.getCliCommander());
    std::cout << "board type of slot 1: "
              << commander->tryToQueryCliCommand("status.device_info.slot[1].board_type") << "\n";

    auto rebooter = Own(factory.getRebooter());
    rebooter->tryToReboot();
    std::cout << "reboot requested\n";
  } catch (const InvalidNameException&) {
    std::cerr << "cpp_host: bad input or output name\n";
    return 2;
  } catch (const InvalidInputStateException& e) {
    std::cerr << "cpp_host: the input answered '" << e.message << "'\n";
    return 2;
  } catch (const InvalidRecipientException&) {
    std::cerr << "cpp_host: no recipient\n";
    return 2;
  } catch (const CommandFailureException& e) {
    std::cerr << "cpp_host: " << e.message << "\n";
    return 2;
  } catch (const InitialisationFailureException&) {  // a card lookup's own connection
    std::cerr << "cpp_host: cannot reach the CLI service\n";
    return 1;
  }
  return 0;
}
