// The recording proxy: listens where a host connects, forwards each connection to the CLI
// service at a target path, and records every byte both ways (recording.h). It forwards
// each read at once and in the same pieces, holds at most one read per direction (reading no
// further from a side while the other side has not taken what it sent), and passes on what
// either side does to the connection: a half-close, a close, a target that is not there.
// One thread, one poll loop; used by vqt-cli-sim --proxy and by vqtcli --record.
#ifndef VQTCLI_SIM_PROXY_H
#define VQTCLI_SIM_PROXY_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/loop/poll_loop.h"
#include "sim/recorder/recording.h"
#include "sim/recorder/recording_writer.h"

namespace vqtsim {

struct ProxyOptions {
  std::string socket_path;              // where hosts connect
  std::string target_path;              // the service each connection is forwarded to
  std::string recording_path;           // "" records nothing
  bool replace_recording = false;       // an existing regular file there is replaced
  std::string program = "vqt-cli-sim";  // names the sentences on standard error
};

// The most bytes one read takes in, and so the most the proxy holds for one direction of a
// connection: far below the service's own limit of unread output. The proxy keeps at most as
// many connections open as the service serves (kMaxConnections); one more is closed at once.
constexpr std::size_t kProxyReadBytes = 64 * 1024;
// A target whose listen queue is full is tried again, first after kFirstConnectRetry, each
// wait twice the one before up to kLongestConnectRetry, meanwhile the client waits as it would
// in a full queue of its own; once kConnectRetriesFor has passed since the client came, the
// client is closed and the recording says why.
constexpr std::chrono::milliseconds kFirstConnectRetry{10};
constexpr std::chrono::milliseconds kLongestConnectRetry{500};
constexpr std::chrono::seconds kConnectRetriesFor{5};

class Proxy : private PollLoop::Server {
 public:
  // Listens on options.socket_path, and only then makes the recording file (recording_file.h),
  // so that a second proxy on the same socket leaves the first one's recording alone; throws
  // std::runtime_error, with one sentence, when it cannot. The target is connected to only
  // for each connection accepted. A recording that breaks off (recording_writer.h) is said
  // on standard error, and the forwarding goes on.
  explicit Proxy(ProxyOptions options);
  // Closes every connection, removes the socket file, and ends the recording if
  // FinishRecording() has not.
  ~Proxy();
  Proxy(const Proxy&) = delete;
  Proxy& operator=(const Proxy&) = delete;

  // Forwards until Stop().
  void Run();
  // Makes Run() return soon. Safe from any thread and from a signal handler.
  void Stop();
  // Makes Run() return once no connection is left open, so that the last closes are
  // recorded, or after `at_most` whatever is still open. Safe from any thread.
  void StopWhenIdle(std::chrono::milliseconds at_most);
  const std::string& path() const { return options_.socket_path; }
  // Once Run() has returned: ends the recording (RecordingWriter::Close) and tells whether
  // every event is in it; true without a recording.
  bool FinishRecording();

 private:
  using Clock = std::chrono::steady_clock;
  // One direction of a connection: what was read from one side and not yet written to the
  // other.
  struct Direction {
    std::string pending;
    std::size_t written = 0;
    bool ended = false;     // its sender stopped sending (a half-close)
    bool end_sent = false;  // ... and that has been passed on
  };
  struct Pair {
    int number = 0;
    Clock::time_point start;
    int client_fd = -1;
    int service_fd = -1;
    std::optional<Clock::time_point> connect_again_at;             // the target's backlog was full
    std::chrono::milliseconds connect_retry = kFirstConnectRetry;  // the next wait
    Direction up;                                                  // client to service
    Direction down;                                                // service to client
    bool done = false;
  };

  // The rounds of the loop (PollLoop::Server).
  bool Prepare(PollRound& round) override;
  void Watch(PollRound& round) override;
  void Accept(int fd) override;
  void Handle(const PollRound& round) override;

  void ConnectTarget(Pair& pair);
  // One read from the side `from` of `pair`, forwarded at once. `hung_up`: poll saw that side
  // close the connection in both directions, so an end of stream is a close, not a half-close.
  void ReadSide(Pair& pair, Side from, bool hung_up);
  // Writes what is pending towards `to`; passes on an end once nothing is pending.
  void Flush(Pair& pair, Side to);
  // `side` closed the connection or it broke: the other side can get nothing more and is
  // closed too, as it would see the end of a direct connection.
  void Finish(Pair& pair, Side side, const std::string& reason);
  void CloseBoth(Pair& pair);
  void Record(const Pair& pair, RecordedEvent::Kind kind, Side from, std::string bytes = "",
              std::string reason = "");

  ProxyOptions options_;
  std::unique_ptr<RecordingWriter> recording_;
  bool recording_complete_ = true;
  PollLoop loop_;
  int next_number_ = 1;
  std::vector<std::unique_ptr<Pair>> pairs_;
  // Which pair and side each descriptor polled this round belongs to, from this place on.
  struct Polled {
    Pair* pair;
    Side side;
  };
  std::vector<Polled> polled_;
  std::size_t first_polled_ = 0;
  std::vector<char> buffer_;  // one read, of either side
  std::atomic<bool> stop_when_idle_{false};
  std::atomic<Clock::rep> idle_deadline_{0};  // ticks of Clock, with stop_when_idle_
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_PROXY_H
