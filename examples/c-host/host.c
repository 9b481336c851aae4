/* A C host: queries each command line given on the command line over one connection to the
 * CLI service, and prints "LINE -> REPLY" for each. The service's socket is VQT_CLI_SOCKET
 * when set, else the device's own. Exits 1 when the service cannot be reached, 2 when a
 * query fails. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vqtcli/k7_cli.h>
#include <vqtcli/version.h>

int main(int argc, char** argv) {
  const char* path = getenv("VQT_CLI_SOCKET");
  k7_cli_handle* cli;
  int i;
  int status = 0;

  if (path == NULL || *path == '\0') path = "/devices/cli_no_auth/cli.socket";
  printf("vqtcli %s, service at %s\n", VQTCLI_VERSION_STRING, path);

  cli = k7_cli_initialise(path, 100); /* connects and learns the prompt */
  if (cli == NULL) {
    fprintf(stderr, "c_host: cannot reach the CLI service at %s: %s\n", path, strerror(errno));
    return 1;
  }
  for (i = 1; i < argc; ++i) {
    char* reply = NULL;
    if (!k7_cli_query(cli, argv[i], &reply, 0)) { /* 0: the handle's 100 ms */
      fprintf(stderr, "c_host: query %s failed: %s\n", argv[i], strerror(errno));
      status = 2;
      continue;
    }
    printf("%s -> %s\n", argv[i], reply);
    safefree((void**)&reply); /* the reply is ours: free() or safefree() */
  }
  k7_cli_shutdown(&cli); /* closes the connection, releases the handle, sets cli to NULL */
  return status;
}
