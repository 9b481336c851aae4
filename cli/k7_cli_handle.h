// The record behind a k7_cli_handle. Private to the library and its tests.
#ifndef VQTCLI_CLI_K7_CLI_HANDLE_H
#define VQTCLI_CLI_K7_CLI_HANDLE_H

#include <vqtcli/k7_cli.h>

struct k7_cli_handle {
  char* path;      // copy of the socket path, owned by the record
  int fd;          // the socket; -1 while the handle is closed
  char* prompt;    // learnt on the current (or last) connection; null until first learnt
  int timeout_ms;  // default quiet period; never 0
  // The socket's receive timeout (SO_RCVTIMEO) as last set, in microseconds; 0 while none is
  // set on the current connection. The library's waits are receives bounded by it.
  long long receive_timeout_us;
  // The socket's send timeout (SO_SNDTIMEO) as last set, in microseconds; 0 while none is set.
  // It bounds a connect and each write; after a signal it is lowered to what remains.
  long long send_timeout_us;
};

#endif  // VQTCLI_CLI_K7_CLI_HANDLE_H
