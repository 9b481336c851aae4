// Who hears of what a stand-in CLI service sees, whichever server plays it (the service, or a
// replay of a recording): the test harness's record, the program's transcript.
#ifndef VQTCLI_SIM_LOOP_SERVICE_OBSERVER_H
#define VQTCLI_SIM_LOOP_SERVICE_OBSERVER_H

#include <string>
#include <vector>

namespace vqtsim {

// Called on the server's thread. Connections are numbered from 1 in the order accepted.
class ServiceObserver {
 public:
  virtual ~ServiceObserver() = default;
  virtual void OnConnect(int connection) = 0;
  virtual void OnLine(int connection, const std::string& line) = 0;
  virtual void OnDisconnect(int connection) = 0;
  // The server drops a connection for misbehaving; OnDisconnect follows. `reason` is one
  // phrase: "line too long", "unread output over the limit", "service memory over the limit",
  // "too many connections", "replay memory over the limit".
  virtual void OnDrop(int connection, const std::string& reason) {
    static_cast<void>(connection);
    static_cast<void>(reason);
  }
  // A replay met what its recording does not hold at that point (`reason`, one sentence): the
  // `line` received (null when none was), where the recording has `expected` (null when it
  // has no line there). The replay then closes the connection.
  virtual void OnMismatch(int connection, const std::string& reason, const std::string* line,
                          const std::string* expected) {
    static_cast<void>(connection);
    static_cast<void>(reason);
    static_cast<void>(line);
    static_cast<void>(expected);
  }
};

// The observers of one server, each told of every event in the order they were added.
class ServiceObservers final : public ServiceObserver {
 public:
  // `observer` (none when null) must outlive the list.
  void Add(ServiceObserver* observer) {
    if (observer != nullptr) observers_.push_back(observer);
  }

  void OnConnect(int connection) override {
    for (ServiceObserver* observer : observers_) observer->OnConnect(connection);
  }
  void OnLine(int connection, const std::string& line) override {
    for (ServiceObserver* observer : observers_) observer->OnLine(connection, line);
  }
  void OnDisconnect(int connection) override {
    for (ServiceObserver* observer : observers_) observer->OnDisconnect(connection);
  }
  void OnDrop(int connection, const std::string& reason) override {
    for (ServiceObserver* observer : observers_) observer->OnDrop(connection, reason);
  }
  void OnMismatch(int connection, const std::string& reason, const std::string* line,
                  const std::string* expected) override {
    for (ServiceObserver* observer : observers_) {
      observer->OnMismatch(connection, reason, line, expected);
    }
  }

 private:
  std::vector<ServiceObserver*> observers_;
};

}  // namespace vqtsim

#endif  // VQTCLI_SIM_LOOP_SERVICE_OBSERVER_H
