#include "cli/socket_read.h"

#include <vqtcli/k7_cli.h>

#include <cerrno>
#include <cstring>

#include "cli/reply_buffer.h"
#include "cli/reply_scan.h"

namespace vqtcli {

namespace {

// Bytes looked at per receive. Larger than a chunk so that a long reply costs few calls; what
// a read consumes is still decided chunk by chunk (see BytesConsumedThroughMatch). A whole
// number of chunks, so that a block taken whole ends where a chunk ends and the next block's
// chunks line up with those of a chunked read.
constexpr std::size_t kBlockSize = 655 * kChunkSize;
// Once the text is long, blocks grow with it, up to this many bytes (also whole chunks).
constexpr std::size_t kLargestBlock = 40 * kBlockSize;
// A drain keeps nothing, so it takes what is there in blocks of this size.
constexpr std::size_t kDrainBlock = 4096;

constexpr std::size_t kMaxRead = K7_CLI_MAX_READ_BYTES;

// What one read has taken in so far, against what it may take in without ending: the bound,
// and for a reply read as many bytes more as the terminator has less one, since those may be
// the start of a terminator that ends the reply within the bound.
class Budget {
 public:
  explicit Budget(std::size_t limit = kMaxRead) : limit_(limit) {}
  // `want` cut so that the read cannot overshoot its limit by more than one chunk.
  std::size_t Cap(std::size_t want) const {
    const std::size_t left = taken_ < limit_ ? limit_ - taken_ : 0;
    const std::size_t most = (left / kChunkSize + 1) * kChunkSize;
    return want < most ? want : most;
  }
  // Counts `n` more bytes; false (errno EMSGSIZE) once the read has taken in too much.
  bool Take(std::size_t n) {
    taken_ += n;
    if (taken_ <= limit_) return true;
    errno = EMSGSIZE;
    return false;
  }
  std::size_t taken() const { return taken_; }

 private:
  std::size_t limit_;
  std::size_t taken_ = 0;
};

// A reply is kept whole up to the bound: false (errno EMSGSIZE) for a longer one.
bool WithinBound(std::size_t reply_length) {
  if (reply_length <= kMaxRead) return true;
  errno = EMSGSIZE;
  return false;
}

std::size_t BlockFor(std::size_t text_size) {
  std::size_t block = text_size / 4 / kChunkSize * kChunkSize;
  return block < kBlockSize ? kBlockSize : block > kLargestBlock ? kLargestBlock : block;
}

// Drops the rest of a read that can no longer end on a terminator. 1, or 0 with errno.
int DrainRest(SocketInput& input, Budget& budget, ReadEnd* end) {
  char scratch[kDrainBlock];
  for (;;) {
    std::size_t got = 0;
    switch (input.Receive(scratch, sizeof scratch, false, &got)) {
      case Received::kBytes:
        if (!budget.Take(got)) return 0;
        break;
      case Received::kEndOfStream:
        *end = ReadEnd::kEndOfStream;
        return 1;
      case Received::kSilence:
        *end = ReadEnd::kSilence;
        return 1;
      case Received::kFailed:
        return 0;
    }
  }
}

// Hands the gathered text to the caller. 1, or 0 with ENOMEM.
int HandOut(ReplyBuffer& text, ReadResult& result) {
  if (result.reply == nullptr) return 1;
  const std::size_t length = text.size();
  char* out = text.Release();
  if (out == nullptr) {
    errno = ENOMEM;
    return 0;
  }
  *result.reply = out;
  if (result.length != nullptr) *result.length = length;
  return 1;
}

std::size_t TextBefore(const char* block, std::size_t len, bool* had_nul) {
  const void* nul = std::memchr(block, '\0', len);
  *had_nul = nul != nullptr;
  return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - block) : len;
}

bool EndOf(Received received, ReadEnd* end) {
  if (received == Received::kEndOfStream) *end = ReadEnd::kEndOfStream;
  if (received == Received::kSilence) *end = ReadEnd::kSilence;
  return received == Received::kEndOfStream || received == Received::kSilence;
}

}  // namespace

int Drain(SocketInput& input, ReadResult& result) {
  Budget budget;
  return DrainRest(input, budget, &result.end);
}

int ReadUntilQuiet(SocketInput& input, ReadResult& result) {
  ReplyBuffer text(ReplyBuffer::kKeepAll);
  Budget budget;
  for (;;) {
    const std::size_t want = budget.Cap(BlockFor(text.size()));
    if (!text.ReserveBlock(want)) {
      errno = ENOMEM;
      return 0;
    }
    std::size_t got = 0;
    const Received received = input.Receive(text.end(), want, false, &got);
    if (received == Received::kFailed) return 0;
    if (EndOf(received, &result.end)) break;
    if (!budget.Take(got)) return 0;
    bool had_nul = false;
    text.Commit(text.size() + TextBefore(text.end(), got, &had_nul));
    if (had_nul) {
      if (!DrainRest(input, budget, &result.end)) return 0;
      break;
    }
  }
  return HandOut(text, result);
}

int ReadReply(SocketInput& input, const char* terminator, ReadResult& result) {
  const std::size_t term_len = std::strlen(terminator);
  // Without a place for the reply only the bytes that may start a terminator are kept.
  ReplyBuffer text(result.reply == nullptr ? term_len : ReplyBuffer::kKeepAll);
  Budget budget(kMaxRead + (term_len > 0 ? term_len - 1 : 0));
  // The first receive takes one chunk outright: exactly what a chunked read consumes, so it
  // needs no peek, and a short reply costs one receive. Later ones look at whole blocks, and
  // take what a chunked read would have taken once they have searched it.
  bool first = true;
  for (;;) {
    const std::size_t want = first ? kChunkSize : budget.Cap(BlockFor(text.size()));
    if (!text.ReserveBlock(want)) {
      errno = ENOMEM;
      return 0;
    }
    const bool peek = !first && input.peeks();
    char* block = text.end();
    std::size_t got = 0;
    const Received received = input.Receive(block, want, peek, &got);
    if (received == Received::kFailed) return 0;
    if (EndOf(received, &result.end)) break;
    first = false;

    bool had_nul = false;
    const std::size_t valid = TextBefore(block, got, &had_nul);
    const std::size_t at =
        FindTerminator(text.data(), text.size() + valid, text.size(), terminator, term_len);
    if (at != kNotFound) {
      // Where the reply ends in the stream: `text` holds the last text.size() bytes taken.
      if (!WithinBound(budget.taken() - text.size() + at)) return 0;
      const std::size_t consumed = BytesConsumedThroughMatch(got, at + term_len - text.size());
      if (peek && !input.Consume(block, consumed)) return 0;
      text.Commit(at);
      result.end = ReadEnd::kTerminator;
      return HandOut(text, result);
    }
    if (peek && !input.Consume(block, got)) return 0;
    if (!budget.Take(got)) return 0;
    text.Commit(text.size() + valid);
    if (had_nul) {
      // The text is complete; a terminator behind the NUL is not looked for.
      if (!DrainRest(input, budget, &result.end)) return 0;
      break;
    }
  }
  // Ended without the terminator: everything taken in belongs to the reply.
  if (!WithinBound(budget.taken())) return 0;
  return HandOut(text, result);
}

}  // namespace vqtcli
