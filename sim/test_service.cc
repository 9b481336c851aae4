/*
 * Runs a Service on a thread of its own, on a socket in a fresh temporary folder, and records what
 * its clients do. Events go from the service's thread through the observer callbacks into a list
 * under one mutex, which the test's threads copy out or wait on. Changes go the other way, as
 * tasks posted to the loop and waited for, so that a running service is altered only on its own
 * thread. A separate scoped helper sets VQT_CLI_SOCKET and later restores it.
 */
#include "sim/test_service.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "sim/favoured_thread.h"
#include "sim/service.h"

namespace vqtsim {
namespace {

// A fresh folder for the socket. TMPDIR is honoured unless it would make the socket path too
// long for a UNIX socket address.
std::string MakeSocketFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string base = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
  // A base of 60 bytes gives 60 + 14 for the pattern + 11 for "/cli.socket" = 85, within the 108
  // of a Linux socket address.
  if (base.size() > 60) base = "/tmp";
  std::string pattern = base + "/vqtsim-XXXXXX";
  // Replaces the X's in place, so the pattern becomes the folder's name.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder under " + base);
  }
  return pattern;
}

}  // namespace

struct TestService::Impl : ServiceObserver {
  std::string folder;
  std::string path;
  std::unique_ptr<Service> service;
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<Event> events;
  // Counts a connection refused for being one too many as well: it is reported as connect, drop,
  // disconnect.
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
    // The promise and what the task refers to live on the caller's stack, which is sound because
    // get() blocks until the task has run. Called on the service's own thread, this would wait for
    // ever.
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

  // `keep` runs with the mutex held, so it must not call anything that locks it again.
  std::vector<std::string> LinesWhere(const std::function<bool(const Event&)>& keep) const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> lines;
    for (const Event& event : events) {
      if (event.kind == Event::Kind::kLine && keep(event)) lines.push_back(event.line);
    }
    return lines;
  }
};

TestService::TestService(ServiceOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->folder = MakeSocketFolder();
  impl_->path = impl_->folder + "/cli.socket";
  options.socket_path = impl_->path;
  try {
    impl_->service = std::make_unique<Service>(std::move(options), impl_.get());
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the folder is removed here.
    rmdir(impl_->folder.c_str());
    throw;
  }
  impl_->thread = std::thread([service = impl_->service.get()] {
    FavourCallingThread();
    service->Run();
  });
}

TestService::~TestService() {
  impl_->service->Stop();
  impl_->thread.join();
  // Destroyed by hand, after the join: it still reports disconnects to this observer, whose mutex
  // and events the implicit order would destroy first. It also removes the socket file, without
  // which rmdir would find the folder not empty.
  impl_->service.reset();
  rmdir(impl_->folder.c_str());
}

const std::string& TestService::path() const { return impl_->path; }

void TestService::SetReply(const std::string& line, const std::string& reply) {
  impl_->RunInService([&] { impl_->service->SetReply(line, reply); });
}

void TestService::SetFaults(const Faults& faults) {
  impl_->RunInService([&] { impl_->service->SetFaults(faults); });
}

void TestService::WithDevice(const std::function<void(DeviceModel&)>& change) {
  impl_->RunInService([&] { change(impl_->service->device()); });
}

std::vector<Event> TestService::Events() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->events;
}

std::vector<std::string> TestService::Lines() const {
  return impl_->LinesWhere([](const Event&) { return true; });
}

std::vector<std::string> TestService::Lines(int connection) const {
  return impl_->LinesWhere([connection](const Event& e) { return e.connection == connection; });
}

std::vector<std::string> TestService::Commands() const {
  return impl_->LinesWhere([](const Event& e) { return !e.line.empty(); });
}

int TestService::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->connections;
}

int TestService::OpenConnectionCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->open;
}

// Returns at once if the count is already `n`, and false if the timeout passes first.
bool TestService::WaitForOpenConnections(int n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->open == n; });
}

void TestService::ClearEvents() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->events.clear();
}

ScopedSocketPath::ScopedSocketPath(const std::string& path) {
  const char* old = std::getenv("VQT_CLI_SOCKET");
  // Tells an unset variable from an empty one, so that each is restored as it was.
  had_value_ = old != nullptr;
  if (had_value_) old_value_ = old;
  setenv("VQT_CLI_SOCKET", path.c_str(), 1);
}

ScopedSocketPath::~ScopedSocketPath() {
  if (had_value_) {
    setenv("VQT_CLI_SOCKET", old_value_.c_str(), 1);
  } else {
    unsetenv("VQT_CLI_SOCKET");
  }
}

}  // namespace vqtsim
