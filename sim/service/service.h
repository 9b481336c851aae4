// The CLI service: one thread, one poll loop, up to kMaxConnections connections, each with its
// own input and output buffers, and a bound on what they hold together (kMaxHeldBytes). Used by
// vqt-cli-sim and by the tests' stand-in services, in a thread of the test or in a process of
// its own.
#ifndef VQTCLI_SIM_SERVICE_H
#define VQTCLI_SIM_SERVICE_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/device/device_model.h"
#include "sim/loop/poll_loop.h"
#include "sim/service/connection.h"
#include "sim/loop/service_observer.h"
#include "sim/service/service_options.h"

namespace vqtsim {

class Transcript;

class Service : private PollLoop::Server {
 public:
  // Listens on options.socket_path when it returns; throws std::runtime_error, with one
  // sentence, when it cannot. `observer` (may be null) must outlive the service.
  Service(ServiceOptions options, ServiceObserver* observer);
  // Closes every connection and removes the socket file.
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Serves until Stop().
  void Run();
  // Makes Run() return soon. Safe from any thread and from a signal handler.
  void Stop();
  // Runs `task` on the loop's thread, between two rounds of the loop.
  void Post(std::function<void()> task);

  // For the loop's thread (a posted task), or before Run().
  DeviceModel& device() { return device_; }
  void SetReply(const std::string& line, const std::string& reply);
  void SetFaults(const Faults& faults);
  const std::string& path() const { return options_.socket_path; }

 private:
  // The rounds of the loop (PollLoop::Server).
  bool Prepare(PollRound& round) override;
  void Watch(PollRound& round) override;
  void Accept(int fd) override;
  void Handle(const PollRound& round) override;

  void RunPostedTasks();
  // Takes the lines left from the last round, then reads, each round up to kMaxLinesPerRound
  // lines.
  void ReadFrom(Connection& connection);
  // Handles the whole lines in the connection's input while *lines is below
  // kMaxLinesPerRound, counting them there. False once the connection has ended.
  bool HandleLines(Connection& connection, int* lines);
  void HandleLine(Connection& connection, const std::string& line);
  DeviceAnswer Answer(Connection& connection, const std::string& line);
  // Answers a line over kMaxLineBytes with the refusal, then drops the connection.
  void RefuseLongLine(Connection& connection);
  // Ends a connection that misbehaved, and says why to the observer and the transcript.
  void Drop(Connection& connection, const std::string& reason);
  // Brings the connection's part of held_bytes_ up to date with what it holds now.
  void Recount(Connection& connection);
  // Drops connections while all together hold more than kMaxHeldBytes, the largest first;
  // `grown` (may be null) is the connection whose growth is being counted.
  void KeepWithinBound(Connection* grown);
  // Queues `text` and the prompt to be written from `due` on, as `answer` (its flood, drip or
  // none at all) and the faults shape them, pausing (Faults::greeting_pause_ms) at each of
  // `pauses`, offsets into the text and its prompt.
  void QueueAnswer(Connection& connection, const DeviceAnswer& answer, const std::string& text,
                   Clock::time_point due, const std::vector<std::size_t>& pauses = {});
  void QueueFlood(Connection& connection, std::size_t bytes, Clock::time_point due);
  // Writes `text` without the prompt and ends the process (Faults::crash_line).
  void Crash(Connection& connection, const std::string& text);
  void Flush(Connection& connection);
  void Close(Connection& connection);
  void GoDown();
  void ComeBack(Clock::time_point now);

  ServiceOptions options_;
  std::unique_ptr<Transcript> transcript_;
  ServiceObservers observers_;  // the observer given, then the transcript
  DeviceModel device_;
  PollLoop loop_;
  int next_number_ = 1;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::size_t open_connections_ = 0;
  // What all open connections hold, as last counted for each (Connection::counted_bytes).
  std::size_t held_bytes_ = 0;
  bool reset_pending_ = false;
  Clock::time_point back_at_;  // while down after a reset: when to listen again
  // The connections polled this round, from this place in the round on.
  std::size_t polled_ = 0;
  std::size_t first_polled_ = 0;

  std::mutex tasks_mutex_;
  std::vector<std::function<void()>> tasks_;
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_SERVICE_H
