// What a stand-in service saw, in the order it saw it, and the questions tests ask of it. The
// same for a service in a thread of the test (test_service.h) and one in a process of its own
// (service_process.h).
#ifndef VQTCLI_TESTS_SUPPORT_SERVICE_EVENTS_H
#define VQTCLI_TESTS_SUPPORT_SERVICE_EVENTS_H

#include <string>
#include <vector>

namespace vqttest {

struct Event {
  // kDrop: the service ended the connection for misbehaving (kDisconnect follows).
  enum class Kind { kConnect, kLine, kDisconnect, kDrop };
  Kind kind;
  int connection;    // 1 for the first connection accepted, 2 for the next, ...
  std::string line;  // kLine: the line without its line feed (may hold any byte);
                     // kDrop: the reason, as in the transcript
};

class RecordedService {
 public:
  virtual ~RecordedService() = default;

  virtual std::vector<Event> Events() const = 0;
  // The kLine events: every line received, with its connection.
  std::vector<Event> LineEvents() const;
  // Every line received, over all connections, in order (empty lines included).
  std::vector<std::string> Lines() const;
  // The lines received on one connection.
  std::vector<std::string> Lines(int connection) const;
  // Lines received, without the empty lines that learn the prompt.
  std::vector<std::string> Commands() const;
};

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_SERVICE_EVENTS_H
