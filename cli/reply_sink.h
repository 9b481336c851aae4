// Where a read gathers its text. The read asks for room behind the text for its next block,
// looks at the text for the terminator and settles the text's length; who owns the text and
// how it reaches the caller is the sink's own business: ReplyBuffer hands it out as a
// malloc'd C text, StringReply gathers it in the C++ caller's std::string itself, so that
// neither copies it once more. Private to the library.
#ifndef VQTCLI_CLI_REPLY_SINK_H
#define VQTCLI_CLI_REPLY_SINK_H

#include <vqtcli/k7_cli.h>

#include <cstddef>

#include "cli/socket_input.h"

namespace vqtcli {

// How a sink grows: a text beyond kLargeText bytes moves once to room for kLargestText, as
// much as a read can need (its bound and one chunk), which the allocator maps on its own and
// whose pages cost memory only once written; so it never grows again, where growing a block
// that the allocator keeps in its heap copies the text. Below that, or when the system refuses
// so large a block, the room grows by half, which keeps a long read linear too. The move pays
// a page fault for every page the text then fills, where a smaller block comes back from the
// allocator with its pages in place: at 2 MiB, a reply of a mebibyte or so (as hosts ask for)
// stays clear of the move whatever sizes its receives come in, and a text that makes the move
// is long enough for the copies it spares to outweigh those faults.
constexpr std::size_t kLargeText = std::size_t{2} << 20;
constexpr std::size_t kLargestText = K7_CLI_MAX_READ_BYTES + kChunkSize;

class ReplySink {
 public:
  // Makes room for `block` more bytes behind the text; false when memory is exhausted (the
  // text is kept).
  virtual bool ReserveBlock(std::size_t block) = 0;
  // Where the room begins.
  virtual char* end() = 0;
  virtual const char* data() const = 0;
  virtual std::size_t size() const = 0;
  // Sets the text's length to `size` (at most what the last reservation allowed).
  virtual void Commit(std::size_t size) = 0;
  // The read ended well: the text is whole. Hands it to whoever asked for it; false when
  // memory is exhausted.
  virtual bool Finish() = 0;

 protected:
  ~ReplySink() = default;
};

}  // namespace vqtcli

#endif  // VQTCLI_CLI_REPLY_SINK_H
