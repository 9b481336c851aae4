/**
 * @file
 * The CLI socket client: one connection to the device's CLI service over a local UNIX stream
 * socket. It learns the service's prompt on connecting, writes each command as one line and
 * takes the text that arrives before the next prompt as the reply.
 *
 * Every function returns 1 for success and 0 for failure (unless stated otherwise) and leaves
 * the reason in errno. Nothing is printed. A failed exchange is not tried again; what a call
 * does go on with is a wait, connect or write that a signal interrupted (with what remained of
 * its bound) or that the socket took only in part (the rest follows), and a command whose
 * connection the service closed while it was idle, which goes out on a new connection. Texts
 * handed out (replies) belong to the caller and are released with free() or safefree().
 *
 * A handle serves one thread at a time; distinct handles are independent connections.
 * This header compiles as C.
 */
#ifndef VQTCLI_K7_CLI_H
#define VQTCLI_K7_CLI_H

#include <vqtcli/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/**
 * The longest reply one read takes in: 32 MiB. A read that has taken in more without ending,
 * kept or dropped, fails with EMSGSIZE, so that a service streaming without end cannot grow the
 * host without bound or keep a call from returning. The terminator (the prompt) is not counted:
 * a reply of up to this size before it is kept whole.
 */
#define K7_CLI_MAX_READ_BYTES 33554432

/** Opaque connection record; callers hold only a pointer to it. */
typedef struct k7_cli_handle k7_cli_handle;

/**
 * Creates a handle for the service at `path`, connects and learns the prompt. `timeout_ms` is
 * the handle's default quiet period. Returns a new handle, owned by the caller and released
 * with k7_cli_shutdown(), or NULL with errno:
 *   EINVAL       path NULL or timeout_ms 0;
 *   ENAMETOOLONG path of 108 bytes or more (does not fit a UNIX socket address);
 *   ENODEV       nothing exists at path (no socket is created);
 *   ENOMEM       the record or the path copy could not be allocated;
 *   EIO          connecting or learning the prompt failed (a negative timeout always does).
 */
VQTCLI_EXPORT k7_cli_handle* k7_cli_initialise(const char* path, int timeout_ms);

/**
 * Connects a closed handle and learns the prompt. Returns 1, or 0 with errno as left by the
 * failed socket creation or connect (EAGAIN when the service's queue stayed full for the
 * handle's timeout), EPROTO when the service answered the empty line with no prompt (nothing
 * within the timeout, or a NUL first), EIO when learning the prompt failed otherwise, or
 * EISCONN when the handle is still open (then nothing changes). On failure the socket is closed.
 */
VQTCLI_EXPORT int k7_cli_open(k7_cli_handle* handle);

/**
 * Drains what the service sends on its own, writes an empty line and takes everything answered
 * until silence as the prompt. Returns 1, or 0 with EBADF (the handle is closed; nothing
 * changes), EPROTO (the answer was empty, or began with a NUL: an empty prompt would end every
 * reply at once) or EIO (any other failure); after EPROTO or EIO the handle is closed and keeps
 * its previous prompt.
 */
VQTCLI_EXPORT int k7_cli_read_prompt(k7_cli_handle* handle);

/**
 * Reads from descriptor `fd` (a socket, pipe, FIFO or terminal) until `terminator` (may be
 * NULL) has arrived, until the peer has been silent for `timeout_ms` (0: do not wait), or until
 * end of stream. A signal does not end the wait: it resumes with the time that remained. On
 * success stores in *reply (when reply is not NULL) a new NUL-terminated text owned by the
 * caller: the text before the terminator's first occurrence, cut at the first NUL byte
 * received. Input is consumed in chunks of at most 100 bytes; bytes behind the terminator in
 * its chunk are dropped, later ones stay in the descriptor. Returns 1, or 0 with errno as left
 * by the failed wait or read, EINVAL for a negative timeout, EMSGSIZE when the text before
 * the terminator (all of it, for a read that ends without one) is longer than
 * K7_CLI_MAX_READ_BYTES, ENOMEM; *reply is then not written.
 */
VQTCLI_EXPORT int k7_cli_read_socket(int fd, char** reply, const char* terminator, int timeout_ms);

/**
 * One exchange: connects anew if the handle is closed, drains leftovers (a connection that the
 * service closed while idle is replaced by a new one before anything is sent), writes the
 * command and its line feed (in one write whenever the socket takes them at once), reads the
 * reply up to the prompt (waiting `timeout_ms`, 0 meaning no wait) into *reply when reply is
 * not NULL. A reply that ended without the prompt (on silence or at end of stream) is returned
 * as it arrived, and the connection is closed behind it: whatever the service sends later would
 * otherwise be taken for the next command's reply, and the next command connects anew. Returns
 * 1, or 0 with errno EIO; after a failed drain, write or read (a reply beyond
 * K7_CLI_MAX_READ_BYTES included) the handle is closed, and the next command connects anew.
 */
VQTCLI_EXPORT int k7_cli_command(k7_cli_handle* handle, const char* command, char** reply,
                                 int timeout_ms);

/**
 * k7_cli_command() with the reply required; a timeout_ms of 0 means the handle's default.
 * Returns 1, or 0 with EINVAL (handle, command or reply NULL; nothing is sent) or EIO (a
 * negative timeout_ms always fails the read: EIO, and the handle is closed).
 */
VQTCLI_EXPORT int k7_cli_query(k7_cli_handle* handle, const char* command, char** reply,
                               int timeout_ms);

/**
 * k7_cli_command() with the handle's default timeout; the reply is read up to the prompt and
 * dropped. Returns 1, or 0 with EINVAL (handle or command NULL) or EIO.
 */
VQTCLI_EXPORT int k7_cli_send(k7_cli_handle* handle, const char* command);

/**
 * Closes the connection; the handle stays valid and reconnects on its next command. Returns
 * the result of close() (0 or -1 with its errno), or -1 with errno untouched when the handle
 * was already closed.
 */
VQTCLI_EXPORT int k7_cli_close(k7_cli_handle* handle);

/** Closes and releases *handle and sets *handle to NULL; does nothing for NULL or *NULL. */
VQTCLI_EXPORT void k7_cli_shutdown(k7_cli_handle** handle);

/** Releases *pointer and sets it to NULL; does nothing when pointer is NULL. */
VQTCLI_EXPORT void safefree(void** pointer);

#ifdef __cplusplus
}
#endif

#endif /* VQTCLI_K7_CLI_H */
