// The reply reader against any byte stream a service may send. The input decides the
// terminator, whether there is a place for the reply, the bytes sent and how they are cut into
// writes, and whether the service closes its end. Everything is written before the read, which
// then runs with timeout 0, so it ends on silence or at end of stream.
//
// Checked after every read: the reply is exactly the text before the terminator's first
// occurrence, cut at the first NUL byte, or everything received when no terminator came; and
// what is left in the socket is what 100-byte chunk reads would have left.
//
// Input layout: flags (bit 0: close after writing; bit 1: no place for the reply; bit 2: no
// terminator), terminator length (mod 16), the terminator, then writes: a two-byte length
// (little-endian) and that many bytes, repeated.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vqtcli/k7_cli.h>

namespace {

constexpr std::size_t kMaxTotal = 16 * 1024;
constexpr std::size_t kMaxWrites = 64;
constexpr std::size_t kChunk = 100;

[[noreturn]] void Fail(const char* what, const std::string& expected, const std::string& got) {
  std::fprintf(stderr, "read_socket invariant broken: %s\n  expected %zu bytes, got %zu bytes\n",
               what, expected.size(), got.size());
  std::abort();
}

// What 100-byte chunk reads of `sent` give: the reply and how many bytes they consume.
void Model(const std::string& sent, const char* terminator, std::string* reply,
           std::size_t* consumed) {
  std::size_t taken = 0;
  std::string text;  // received so far, cut at the first NUL
  bool cut = false;
  while (taken < sent.size()) {
    std::size_t n = sent.size() - taken < kChunk ? sent.size() - taken : kChunk;
    std::string chunk = sent.substr(taken, n);
    taken += n;
    if (!cut) {
      std::size_t nul = chunk.find('\0');
      if (nul != std::string::npos) {
        chunk.resize(nul);
        cut = true;
      }
      text += chunk;
    }
    if (terminator != nullptr) {
      std::size_t at = text.find(terminator);
      if (at != std::string::npos) {
        *reply = text.substr(0, at);
        *consumed = taken;
        return;
      }
    }
  }
  *reply = text;
  *consumed = sent.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  const bool close_writer = flags & 1;
  const bool with_place = !(flags & 2);
  const bool with_terminator = !(flags & 4);
  std::size_t pos = 1;
  std::size_t term_len = data[pos++] % 16;
  if (term_len > size - pos) term_len = size - pos;
  // A terminator is a C text: a NUL in the input ends it.
  std::string terminator(reinterpret_cast<const char*>(data + pos), term_len);
  terminator.resize(std::strlen(terminator.c_str()));
  pos += term_len;

  std::vector<std::string> writes;
  std::size_t total = 0;
  while (pos + 2 <= size && writes.size() < kMaxWrites && total < kMaxTotal) {
    std::size_t len = data[pos] | (static_cast<std::size_t>(data[pos + 1]) << 8);
    pos += 2;
    if (len > size - pos) len = size - pos;
    if (len > kMaxTotal - total) len = kMaxTotal - total;
    if (len == 0) continue;
    writes.emplace_back(reinterpret_cast<const char*>(data + pos), len);
    pos += len;
    total += len;
  }

  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  std::string sent;
  for (const std::string& w : writes) {
    if (write(fds[1], w.data(), w.size()) != static_cast<ssize_t>(w.size())) std::abort();
    sent += w;
  }
  if (close_writer) close(fds[1]);

  const char* term = with_terminator ? terminator.c_str() : nullptr;
  char* reply = nullptr;
  const char kUntouched = 0;
  char* const untouched = const_cast<char*>(&kUntouched);
  if (with_place) reply = untouched;
  int result = k7_cli_read_socket(fds[0], with_place ? &reply : nullptr, term, 0);
  if (result != 1) {
    Fail(strerror(errno), "success", "failure");
  }

  std::string expected_reply;
  std::size_t expected_consumed = 0;
  Model(sent, term, &expected_reply, &expected_consumed);
  if (with_place) {
    if (reply == untouched || reply == nullptr) Fail("no reply stored", expected_reply, "");
    std::string got(reply);
    std::free(reply);
    if (got != expected_reply) Fail("reply", expected_reply, got);
  }

  std::string left;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fds[0], buf, sizeof buf, MSG_DONTWAIT)) > 0) left.append(buf, n);
  std::string expected_left = sent.substr(expected_consumed);
  if (left != expected_left) Fail("bytes left in the socket", expected_left, left);

  close(fds[0]);
  if (!close_writer) close(fds[1]);
  return 0;
}
