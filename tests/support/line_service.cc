/*
 * Runs a small socket service as a child process and reads back what it recorded, through files in
 * a private temporary directory. The constructor writes the fixed replies once, then Start()
 * forks, execs the service program and blocks until a byte arrives over a pipe. The child appends
 * to the transcript, which the query methods reopen and parse on each call. pid_ ties the calls
 * together: above zero while there is a child to reap, -1 otherwise.
 */
#include "tests/support/line_service.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#ifndef VQTTEST_LINE_SERVICE_PROGRAM
#error "VQTTEST_LINE_SERVICE_PROGRAM must name the service program"
#endif

namespace vqttest {

namespace {

// Takes lower-case digits only, as both writers produce them: 'b' gives 'b' - 'a' + 10 = 11.
int FromHex(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// Hex keeps spaces and newlines inside a key or reply from splitting a record: "a\n" becomes
// "610a".
std::string ToHex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  return hex;
}

}  // namespace

LineService::LineService(LineServiceOptions options) : options_(std::move(options)) {
  char tmpl[] = "/tmp/vqt-line-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  path_ = dir_ + "/cli.socket";
  transcript_ = dir_ + "/transcript";
  replies_ = dir_ + "/replies";
  std::ofstream replies(replies_);
  for (const auto& r : options_.replies)
    replies << ToHex(r.first) << " " << ToHex(r.second) << "\n";
  // Flushes the buffered lines to the file before the child reads it.
  replies.close();
  Start();
}

// The child is reaped before its files go, so it cannot recreate one and rmdir() finds the
// directory empty.
LineService::~LineService() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  unlink(path_.c_str());
  unlink(transcript_.c_str());
  unlink(replies_.c_str());
  rmdir(dir_.c_str());
}

void LineService::Kill() {
  // With pid_ at -1, kill() would signal every process this one may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

void LineService::Start() {
  if (pid_ > 0) return;
  // bind() fails on an existing path, and a killed service leaves its socket file behind.
  unlink(path_.c_str());
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::string ready_fd = std::to_string(ready[1]);
  std::string close_after = std::to_string(options_.close_after_lines);
  std::string drip = std::to_string(options_.drip_ms);
  // The order is the program's argv[1] to argv[10]; it exits unless it gets exactly these.
  std::vector<std::string> args = {VQTTEST_LINE_SERVICE_PROGRAM,
                                   path_,
                                   transcript_,
                                   options_.greeting,
                                   options_.prompt,
                                   close_after,
                                   drip,
                                   ready_fd,
                                   replies_,
                                   options_.echo ? "echo" : "quiet",
                                   std::to_string(options_.greeting_flood_bytes)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The service ends with the test, also when the test dies without cleaning up.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl() took effect sends no death signal; the changed parent id
    // reveals that case.
    if (getppid() != parent) _exit(1);
    // Only the ready pipe is handed on: the service must not hold the test's descriptors.
    int keep = ready[1];
    fcntl(keep, F_SETFD, 0);
    for (int fd = 3; fd < 65536; ++fd) {
      if (fd != keep) close(fd);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While this copy stayed open, read() would never see end of file from a child that died early.
  close(ready[1]);
  char byte = 0;
  ssize_t n;
  do {
    n = read(ready[0], &byte, 1);
  } while (n < 0 && errno == EINTR);
  close(ready[0]);
  // Zero bytes means the child ended before listening, for example with 127 after a failed exec;
  // pid_ stays -1.
  if (n != 1) {
    int status = 0;
    waitpid(pid, &status, 0);
    throw std::runtime_error("the line service did not start");
  }
  pid_ = pid;
}

std::vector<TranscriptLine> LineService::Transcript() const {
  std::vector<TranscriptLine> lines;
  std::ifstream in(transcript_);
  std::string record;
  while (std::getline(in, record)) {
    std::size_t space = record.find(' ');
    // Skips the 'A' and 'D' events; "C3 6869" becomes connection 3 with the line "hi".
    if (record.empty() || record[0] != 'C' || space == std::string::npos) continue;
    TranscriptLine line{std::stoi(record.substr(1, space - 1)), ""};
    for (std::size_t i = space + 1; i + 1 < record.size(); i += 2) {
      line.line.push_back(static_cast<char>(FromHex(record[i]) * 16 + FromHex(record[i + 1])));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Recounts the whole file every 10 ms. A 'D' follows its connection's last line, so a balance of
// zero means those lines are recorded. It is also zero before any connection is accepted, which
// returns true at once.
bool LineService::WaitUntilAllClosed(int timeout_ms) const {
  for (int waited = 0;; waited += 10) {
    std::ifstream in(transcript_);
    std::string record;
    int open = 0;
    while (std::getline(in, record)) {
      if (!record.empty() && record[0] == 'A') ++open;
      if (!record.empty() && record[0] == 'D') --open;
    }
    if (open == 0) return true;
    if (waited >= timeout_ms) return false;
    usleep(10000);
  }
}

std::vector<std::string> LineService::Commands() const {
  std::vector<std::string> commands;
  for (auto& l : Transcript()) {
    if (!l.line.empty()) commands.push_back(l.line);
  }
  return commands;
}

SocketPathOverride::SocketPathOverride(const std::string& path) {
  const char* old = getenv("VQT_CLI_SOCKET");
  had_ = old != nullptr;
  // Copied, since setenv() may invalidate the pointer getenv() gave.
  if (had_) old_ = old;
  setenv("VQT_CLI_SOCKET", path.c_str(), 1);
}

SocketPathOverride::~SocketPathOverride() {
  if (had_) {
    setenv("VQT_CLI_SOCKET", old_.c_str(), 1);
  } else {
    unsetenv("VQT_CLI_SOCKET");
  }
}

int OpenDescriptorCount() {
  int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  int count = 0;
  alignas(8) char buf[4096];
  for (;;) {
    // The raw call fills a stack buffer, where opendir() would allocate.
    long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      unsigned short reclen;
      // The record length sits at byte 16, after two 8-byte fields; the name starts at 19, after
      // the 2-byte length and 1-byte type.
      std::memcpy(&reclen, buf + off + 16, sizeof reclen);
      const char* name = buf + off + 19;
      if (name[0] != '.') ++count;
      off += reclen;
    }
  }
  close(dir);
  return count - 1;
}

}  // namespace vqttest
