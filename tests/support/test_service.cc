/*
 * Runs a simulator service on a thread of its own and records what it reports, so that a test can
 * drive it and inspect it. The service calls back into Impl, its observer, which appends events
 * and updates the counters under one mutex and then wakes waiters. Changes to the running service
 * go the other way: they are posted to its thread, and the caller blocks until they are done.
 */
#include "tests/support/test_service.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "sim/service/service.h"
#include "tests/support/favoured_thread.h"
#include "tests/support/scratch_dir.h"

namespace vqttest {

struct TestService::Impl : vqtsim::ServiceObserver {
  ScratchDir folder;
  std::string path = folder.File("cli.socket");
  std::unique_ptr<vqtsim::Service> service;
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<Event> events;
  int connections = 0;
  int open = 0;

  void OnConnect(int connection) override {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(Event{Event::Kind::kConnect, connection, ""});
    ++connections;
    ++open;
    changed.notify_all();
  }
  void OnLine(int connection, const std::string& line) override {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(Event{Event::Kind::kLine, connection, line});
    changed.notify_all();
  }
  // Leaves open as it is: the count falls in OnDisconnect. Two connects, a drop and one disconnect
  // give connections 2 and open 1.
  void OnDrop(int connection, const std::string& reason) override {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(Event{Event::Kind::kDrop, connection, reason});
    changed.notify_all();
  }
  void OnDisconnect(int connection) override {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(Event{Event::Kind::kDisconnect, connection, ""});
    --open;
    changed.notify_all();
  }

  // Runs `task` on the service's thread and waits for it; its exception reaches the caller.
  void RunInService(const std::function<void()>& task) {
    // The posted lambda holds references to this promise and to the caller's arguments, which stay
    // alive because get() blocks until the task has finished or thrown.
    std::promise<void> done;
    service->Post([&] {
      try {
        task();
        done.set_value();
      } catch (...) {
        done.set_exception(std::current_exception());
      }
    });
    done.get_future().get();
  }
};

TestService::TestService(vqtsim::ServiceOptions options) : impl_(std::make_unique<Impl>()) {
  options.socket_path = impl_->path;
  impl_->service = std::make_unique<vqtsim::Service>(std::move(options), impl_.get());
  impl_->thread = std::thread([service = impl_->service.get()] {
    FavourCallingThread();
    service->Run();
  });
}

TestService::~TestService() {
  // Stop comes first so that Run can return, or join would wait on. The thread uses a raw pointer
  // to the service, so the service may go only after the join.
  impl_->service->Stop();
  impl_->thread.join();
  // Reset by hand while the mutex and events still exist: they are declared after service, so
  // member destruction would remove them first.
  impl_->service.reset();
}

const std::string& TestService::path() const { return impl_->path; }

void TestService::SetReply(const std::string& line, const std::string& reply) {
  impl_->RunInService([&] { impl_->service->SetReply(line, reply); });
}

void TestService::SetFaults(const vqtsim::Faults& faults) {
  impl_->RunInService([&] { impl_->service->SetFaults(faults); });
}

void TestService::WithDevice(const std::function<void(vqtsim::DeviceModel&)>& change) {
  impl_->RunInService([&] { change(impl_->service->device()); });
}

std::vector<Event> TestService::Events() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->events;
}

int TestService::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->connections;
}

int TestService::OpenConnectionCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->open;
}

bool TestService::WaitForOpenConnections(int n, std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  // The wait releases the mutex so that callbacks can change open. It tests for exactly n, so a
  // count that passes through n between two checks can be missed.
  return impl_->changed.wait_for(lock, bound, [&] { return impl_->open == n; });
}

void TestService::ClearEvents() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Both counters keep their values.
  impl_->events.clear();
}

}  // namespace vqttest
