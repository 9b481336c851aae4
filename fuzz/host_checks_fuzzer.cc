// The host-side checks against any text a host may hand over: input names, output names and
// state words, recipient lists, subjects, modems and message bodies go through the device
// objects' name checks, the recipient split and the refusal of line breaks and NULs. Checked
// after every call: each line that reached the socket is a line the call describes, with every
// one-line field whole, and a body arrives whole before its END marker line; a call that
// completed sent all of its lines.
//
// Input layout: the first byte picks the device (output, input, e-mail, SMS); the rest holds
// its fields, separated by 0xFF bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <vqtcli/inputs.h>
#include <vqtcli/messaging.h>
#include <vqtcli/outputs.h>

#include "fuzz/fake_cli.h"
#include "fuzz/host_lines.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "host-side check let through: %s\n", why.c_str());
  std::abort();
}

std::vector<std::string> Fields(const std::uint8_t* data, std::size_t size, std::size_t count) {
  std::vector<std::string> fields(count);
  std::size_t f = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && f + 1 < count) {
      ++f;
    } else {
      fields[f].push_back(static_cast<char>(data[i]));
    }
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string& stream = vqtfuzz::SocketStream();
  stream.clear();
  bool complete = false;
  std::string why;
  switch (data[0] % 4) {
    case 0: {
      std::vector<std::string> f = Fields(data + 1, size - 1, 2);
      VQTCliOutputSetter setter(f[0]);
      try {
        setter.tryToSetOutputState(OutputState(f[1]));
        complete = true;
      } catch (const InvalidNameException&) {
      } catch (const InvalidOutputStateException&) {
      } catch (const CommandFailureException&) {
      }
      why = vqtfuzz::CheckOutputLines(vqtfuzz::SplitLines(stream), f[0], f[1], complete);
      break;
    }
    case 1: {
      std::vector<std::string> f = Fields(data + 1, size - 1, 1);
      VQTCliInputReader reader(f[0]);
      try {
        if (reader.tryToReadInputState() != "high") Fail("the input's reply changed");
        complete = true;
      } catch (const InvalidNameException&) {
      } catch (const CommandFailureException&) {
      } catch (const InvalidInputStateException&) {
      }
      why = vqtfuzz::CheckInputLines(vqtfuzz::SplitLines(stream), f[0], complete);
      break;
    }
    default: {
      const bool email = data[0] % 4 == 2;
      std::vector<std::string> f = Fields(data + 1, size - 1, 3);
      try {
        if (email) {
          VQTCliEmailMessageSender sender(EmailMessage(f[0], f[2], f[1]));
          sender.tryToSendEmailMessage();
        } else {
          VQTCliSMSMessageSender sender(SMSMessage(f[0], f[2], f[1]));
          sender.tryToSendSMSMessage();
        }
        complete = true;
      } catch (const InvalidRecipientException&) {
      } catch (const CommandFailureException&) {
      }
      why = vqtfuzz::CheckMessageLines(vqtfuzz::SplitLines(stream),
                                       email ? vqtfuzz::kEmailTexts : vqtfuzz::kSmsTexts, f[0],
                                       f[1], f[2], complete);
      break;
    }
  }
  if (!why.empty()) Fail(why);
  return 0;
}
