#include "cli/socket_read.h"

#include <vqtcli/k7_cli.h>

#include <cerrno>
#include <cstring>

#include "cli/reply_buffer.h"

namespace vqtcli {

namespace {

// Bytes looked at per receive: many chunks, so that a long reply costs few calls, but what is
// consumed is still decided chunk by chunk. A whole number of them, so that a block taken whole
// ends where a chunk ends and the next block's chunks line up with those of a chunked read.
constexpr std::size_t kBlockSize = 655 * kChunkSize;
// What nothing is kept of (a drain, the rest behind a NUL) is taken in blocks of this size.
constexpr std::size_t kDropBlock = 4096;

// How often a byte turns up in CLI output, roughly: letters, digits and white space most,
// common punctuation less, anything else seldom.
int Commonness(char byte) {
  const unsigned char c = static_cast<unsigned char>(byte);
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
      c == '\n' || c == '\r' || c == '\t') {
    return 2;
  }
  return std::strchr(".,:;-_/=()[]'\"", c) != nullptr ? 1 : 0;
}

// Where `at` lies in `text`; kNotFound for null.
std::size_t OffsetIn(const char* text, const void* at) {
  return at != nullptr ? static_cast<std::size_t>(static_cast<const char*>(at) - text) : kNotFound;
}

// A failure for `reason`: kTooLong for EMSGSIZE.
Outcome Fail(int reason) {
  errno = reason;
  return reason == EMSGSIZE ? Outcome::kTooLong : Outcome::kFailed;
}

// After the prompt's text turned up inside a reply with more behind it: reads on, dropping
// everything, until the service falls silent or closes, `taken` bytes having come so far and
// `seed` (`seed_len` bytes) being the last of them. kPromptInside when what came last is the
// prompt: the text found was inside the reply, and the rest ended on the real prompt. Otherwise
// kTerminator: the text found was the prompt, and what came behind it was not a reply's.
// `dropped` (kDropBlock bytes) takes each receive.
Outcome ReadToTheRealEnd(SocketInput& input, const char* terminator, std::size_t term_len,
                         const char* seed, std::size_t seed_len, std::size_t taken,
                         char* dropped) {
  ReplyBuffer tail(term_len);  // the last bytes taken, to compare with the prompt
  const char* bytes = seed;
  std::size_t got = seed_len;
  for (;;) {
    if (!tail.ReserveBlock(got)) return Fail(ENOMEM);
    std::memcpy(tail.end(), bytes, got);
    tail.Commit(tail.size() + got);
    const Outcome end = input.Receive(dropped, kDropBlock, false, &got);
    if (end == Outcome::kFailed) return end;
    if (end != Outcome::kBytes) break;
    bytes = dropped;
    taken += got;
    if (taken > K7_CLI_MAX_READ_BYTES + term_len) return Fail(EMSGSIZE);
  }
  const bool on_prompt =
      tail.size() == term_len && std::memcmp(tail.data(), terminator, term_len) == 0;
  return on_prompt ? Outcome::kPromptInside : Outcome::kTerminator;
}

}  // namespace

Outcome Read(SocketInput& input, const char* terminator, ReplySink* reply,
             bool to_the_real_end) {
  const std::size_t term_len = terminator != nullptr ? std::strlen(terminator) : 0;
  // A read may take in its bound and, for a reply read, as many bytes more as the terminator
  // has less one, since those may be the start of a terminator that ends the reply in bound.
  const std::size_t limit = K7_CLI_MAX_READ_BYTES + (term_len > 0 ? term_len - 1 : 0);
  // Without a place for the reply only the bytes that may start a terminator are kept.
  ReplyBuffer search(term_len);
  ReplySink& text = reply != nullptr ? *reply : search;
  char dropped[kDropBlock];
  bool dropping = reply == nullptr && terminator == nullptr;
  // A reply read's first receive takes one chunk outright: exactly what a chunked read
  // consumes, so it needs no peek, and a short reply costs one receive. Later ones look at
  // whole blocks, and take what a chunked read would have taken once they have searched it.
  bool first = terminator != nullptr;
  std::size_t taken = 0;
  Outcome end = Outcome::kBytes;
  while (end == Outcome::kBytes) {
    // At most one chunk beyond the limit, so that the text never outgrows the bound by more.
    const std::size_t most = ((taken < limit ? limit - taken : 0) / kChunkSize + 1) * kChunkSize;
    const std::size_t want = dropping ? kDropBlock
                             : first  ? kChunkSize
                                      : (kBlockSize < most ? kBlockSize : most);
    if (!dropping && !text.ReserveBlock(want)) return Fail(ENOMEM);
    char* block = dropping ? dropped : text.end();
    const bool peek = terminator != nullptr && !first && !dropping && input.peeks();
    std::size_t got = 0;
    end = input.Receive(block, want, peek, &got);
    if (end != Outcome::kBytes) break;
    first = false;
    if (!dropping) {
      const std::size_t nul = OffsetIn(block, std::memchr(block, '\0', got));
      const std::size_t valid = nul != kNotFound ? nul : got;
      const std::size_t at =
          terminator == nullptr
              ? kNotFound
              : FindTerminator(text.data(), text.size() + valid, text.size(), terminator, term_len);
      if (at != kNotFound) {
        // Where the reply ends in the stream: `text` holds the last text.size() bytes taken.
        if (taken - text.size() + at > K7_CLI_MAX_READ_BYTES) return Fail(EMSGSIZE);
        const std::size_t match_end = at + term_len - text.size();
        // What arrived with the match: bytes behind it in the block, or, when the match ended
        // a full block, bytes still waiting.
        const bool more_behind =
            to_the_real_end && (got > match_end || (got == want && input.HasWaiting()));
        const std::size_t consumed = more_behind ? got : BytesConsumedThroughMatch(got, match_end);
        if (peek && !input.Consume(block, consumed)) return Outcome::kFailed;
        end = Outcome::kTerminator;
        if (more_behind) {
          end = ReadToTheRealEnd(input, terminator, term_len, block + match_end, got - match_end,
                                 taken + got, dropped);
          if (Failed(end)) return end;
        }
        text.Commit(at);
        break;
      }
      if (peek && !input.Consume(block, got)) return Outcome::kFailed;
      text.Commit(text.size() + valid);
      // The text is complete at a NUL; a terminator behind it is not looked for.
      dropping = nul != kNotFound;
    }
    taken += got;
    if (taken > limit) return Fail(EMSGSIZE);
  }
  if (end == Outcome::kFailed) return end;
  // Ended without the terminator: everything taken in belongs to the reply.
  if (end != Outcome::kTerminator && end != Outcome::kPromptInside &&
      taken > K7_CLI_MAX_READ_BYTES) {
    return Fail(EMSGSIZE);
  }
  if (reply != nullptr && !reply->Finish()) return Fail(ENOMEM);
  return end;
}

Outcome Read(SocketInput& input, const char* terminator, char** reply, std::size_t* length,
             bool to_the_real_end) {
  ReplyBuffer text(ReplyBuffer::kKeepAll, reply, length);
  return Read(input, terminator, reply != nullptr ? &text : nullptr, to_the_real_end);
}

std::size_t FindTerminator(const char* text, std::size_t text_len, std::size_t old_len,
                           const char* terminator, std::size_t terminator_len) {
  if (terminator_len == 0) return 0;
  // An occurrence ending inside the old text would have been found before.
  std::size_t start = old_len >= terminator_len - 1 ? old_len - (terminator_len - 1) : 0;
  if (text_len < terminator_len) return kNotFound;
  // memchr looks for the terminator's byte least likely in a reply, so that it runs over long
  // stretches before a candidate needs a comparison; memmem is several times slower.
  std::size_t key = 0;
  for (std::size_t i = 1; i < terminator_len; ++i) {
    if (Commonness(terminator[i]) < Commonness(terminator[key])) key = i;
  }
  const std::size_t last_start = text_len - terminator_len;
  // Comparisons that false candidates may cost beyond one terminator's length per byte passed:
  // past them (a text full of the key byte) the rest goes to memmem, whose time is linear.
  std::size_t allowance = 4096;
  while (start <= last_start) {
    const std::size_t hit =
        OffsetIn(text, std::memchr(text + start + key, terminator[key], last_start - start + 1));
    if (hit == kNotFound) return kNotFound;
    const std::size_t candidate = hit - key;
    if (std::memcmp(text + candidate, terminator, terminator_len) == 0) return candidate;
    allowance += candidate - start;
    start = candidate + 1;
    if (allowance < terminator_len) {
      return OffsetIn(text, memmem(text + start, text_len - start, terminator, terminator_len));
    }
    allowance -= terminator_len;
  }
  return kNotFound;
}

std::size_t BytesConsumedThroughMatch(std::size_t block_len, std::size_t match_end) {
  const std::size_t chunks = match_end == 0 ? 1 : (match_end + kChunkSize - 1) / kChunkSize;
  const std::size_t end = chunks * kChunkSize;
  return end < block_len ? end : block_len;
}

}  // namespace vqtcli
