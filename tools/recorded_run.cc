#include "recorded_run.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "service_path.h"
#include "sim/proxy.h"

namespace vqttool {
namespace {

// The closes of the command's connections reach the proxy at once; this bounds the wait for a
// service that keeps a connection open.
constexpr std::chrono::milliseconds kLastCloses{1000};

}  // namespace

RecordedRun::RecordedRun(const std::string& recording, const std::string& service) {
  if (recording.empty()) return;
  char folder[] = "/tmp/vqtcli-record-XXXXXX";  // mode 0700: the proxy's socket is private
  if (mkdtemp(folder) == nullptr) throw std::runtime_error("cannot make a folder for the proxy");
  folder_ = folder;
  vqtsim::ProxyOptions options;
  options.socket_path = folder_ + "/cli.socket";
  options.target_path = service;
  options.recording_path = recording;
  try {
    proxy_ = std::make_unique<vqtsim::Proxy>(options);
  } catch (...) {
    rmdir(folder_.c_str());
    throw;
  }
  thread_ = std::thread([proxy = proxy_.get()] {
    try {
      proxy->Run();
    } catch (const std::exception&) {
      // The poll loop failed: the command meets a closed socket and says so.
    }
  });
  if (const char* value = std::getenv(kSocketVariable)) saved_socket_ = value;
  setenv(kSocketVariable, options.socket_path.c_str(), 1);
  SetServiceBehindProxy(service);
}

RecordedRun::~RecordedRun() {
  if (!proxy_) return;
  proxy_->StopWhenIdle(kLastCloses);
  thread_.join();
  proxy_.reset();  // closes what is left, removes the socket
  rmdir(folder_.c_str());
  if (saved_socket_) {
    setenv(kSocketVariable, saved_socket_->c_str(), 1);
  } else {
    unsetenv(kSocketVariable);
  }
  SetServiceBehindProxy("");
}

}  // namespace vqttool
