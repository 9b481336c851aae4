/* A C program that includes only the socket client's header and links the shared library:
 * the header must compile as C and its functions must resolve with C linkage. */
#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include <vqtcli/k7_cli.h>

static int failures = 0;

static void expect(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  k7_cli_handle* handle;
  void* memory;
  void* none = NULL;

  errno = 0;
  handle = k7_cli_initialise(NULL, 100);
  expect(handle == NULL, "k7_cli_initialise(NULL, 100) returns NULL");
  expect(errno == EINVAL, "k7_cli_initialise(NULL, 100) sets EINVAL");

  errno = 0;
  expect(k7_cli_send(NULL, "x") == 0 && errno == EINVAL, "k7_cli_send(NULL, ...) fails EINVAL");

  k7_cli_shutdown(NULL);
  k7_cli_shutdown(&handle);
  expect(handle == NULL, "k7_cli_shutdown on a NULL handle leaves it NULL");

  safefree(NULL);
  safefree(&none);
  expect(none == NULL, "safefree on a NULL pointer leaves it NULL");
  memory = malloc(16);
  safefree(&memory);
  expect(memory == NULL, "safefree releases and clears the pointer");

  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
