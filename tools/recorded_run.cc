#include "recorded_run.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "service_path.h"
#include "sim/recorder/proxy.h"
#include "sim/recorder/signal_free_thread.h"

namespace vqttool {
namespace {

// The closes of the command's connections reach the proxy at once; this bounds the wait for a
// service that keeps a connection open.
constexpr std::chrono::milliseconds kLastCloses{1000};

// What the stop handler removes, as text a signal handler can use: "" when nothing; and the
// process that made them (a child of the tool's, bounded_run.h, inherits the handler).
char socket_to_remove[128];
char folder_to_remove[64];
pid_t owner = 0;

// SIGINT or SIGTERM while the command runs: the proxy's socket and folder go, and the signal
// then ends the tool as it would have without the recording (status 128 + N to the shell).
extern "C" void RemoveFolderOnSignal(int number) {
  if (getpid() == owner) {
    if (socket_to_remove[0] != '\0') unlink(socket_to_remove);
    if (folder_to_remove[0] != '\0') rmdir(folder_to_remove);
  }
  signal(number, SIG_DFL);
  raise(number);  // delivered once this handler returns
}

// Installs the handler for `number` unless the signal is ignored (a job started in the
// background of a script ignores SIGINT, and goes on doing so).
void HandleUnlessIgnored(int number, struct sigaction* saved) {
  sigaction(number, nullptr, saved);
  if (saved->sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = RemoveFolderOnSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(number, &action, nullptr);
}

}  // namespace

RecordedRun::RecordedRun(const std::string& recording, const std::string& service, bool replace) {
  if (recording.empty()) {
    ended_ = true;
    return;
  }
  char folder[] = "/tmp/vqtcli-record-XXXXXX";  // mode 0700: the proxy's socket is private
  static_assert(sizeof(folder) <= sizeof(folder_to_remove), "the handler holds the folder");
  static_assert(sizeof(folder) + sizeof("/cli.socket") <= sizeof(socket_to_remove),
                "the handler holds the socket's path");
  if (mkdtemp(folder) == nullptr) throw std::runtime_error("cannot make a folder for the proxy");
  folder_ = folder;
  vqtsim::ProxyOptions options;
  options.socket_path = folder_ + "/cli.socket";
  options.target_path = service;
  options.recording_path = recording;
  options.replace_recording = replace;
  options.program = "vqtcli";
  // Before the socket is made: there is no moment at which a stop leaves it behind.
  std::strcpy(socket_to_remove, options.socket_path.c_str());
  std::strcpy(folder_to_remove, folder_.c_str());
  owner = getpid();
  HandleUnlessIgnored(SIGINT, &saved_int_);
  HandleUnlessIgnored(SIGTERM, &saved_term_);
  try {
    proxy_ = std::make_unique<vqtsim::Proxy>(options);
  } catch (...) {
    RestoreSignals();
    rmdir(folder_.c_str());
    throw;
  }
  // No signal for the proxy's thread: SIGINT and SIGTERM reach the command's (watch waits for
  // them), not a thread that would end the tool by their default action.
  thread_ = vqtsim::SignalFreeThread([proxy = proxy_.get()] {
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

RecordedRun::~RecordedRun() { End(); }

void RecordedRun::RestoreSignals() {
  sigaction(SIGINT, &saved_int_, nullptr);
  sigaction(SIGTERM, &saved_term_, nullptr);
  socket_to_remove[0] = folder_to_remove[0] = '\0';
}

bool RecordedRun::End() {
  if (ended_) return complete_;
  ended_ = true;
  proxy_->StopWhenIdle(kLastCloses);
  thread_.join();
  complete_ = proxy_->FinishRecording();
  proxy_.reset();  // closes what is left, removes the socket
  rmdir(folder_.c_str());
  RestoreSignals();
  if (saved_socket_) {
    setenv(kSocketVariable, saved_socket_->c_str(), 1);
  } else {
    unsetenv(kSocketVariable);
  }
  SetServiceBehindProxy("");
  return complete_;
}

}  // namespace vqttool
