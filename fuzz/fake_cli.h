// The socket client stand-in of the host-side fuzz target (see fake_cli.cc).
#ifndef VQTCLI_FUZZ_FAKE_CLI_H
#define VQTCLI_FUZZ_FAKE_CLI_H

#include <string>

namespace vqtfuzz {

// Every byte the device objects have put on the (pretend) socket so far.
std::string& SocketStream();

}  // namespace vqtfuzz

#endif  // VQTCLI_FUZZ_FAKE_CLI_H
