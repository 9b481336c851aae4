// The query behind k7_cli_query that also tells the reply's length, so that the C++ sender
// copies the reply without measuring it again. Private to the library.
#ifndef VQTCLI_CLI_K7_CLI_QUERY_H
#define VQTCLI_CLI_K7_CLI_QUERY_H

#include <vqtcli/k7_cli.h>

#include <cstddef>

namespace vqtcli {

// k7_cli_query(), and on success *length (when not null) = strlen(*reply).
int QueryWithLength(k7_cli_handle* handle, const char* command, char** reply, std::size_t* length,
                    int timeout_ms);

}  // namespace vqtcli

#endif  // VQTCLI_CLI_K7_CLI_QUERY_H
