// A fresh folder for a test's files (sockets, transcripts, outboxes), removed with everything in
// it when the test is done with it.
#ifndef VQTCLI_TESTS_SUPPORT_SCRATCH_DIR_H
#define VQTCLI_TESTS_SUPPORT_SCRATCH_DIR_H

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vqttest {

class ScratchDir {
 public:
  // Under TMPDIR, unless that would make the path of a socket in it too long for a UNIX socket
  // address; under /tmp then. Throws std::runtime_error when the folder cannot be made.
  ScratchDir() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string base = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
    if (base.size() > 60) base = "/tmp";
    std::string pattern = base + "/vqttest-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a scratch folder under " + base);
    }
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_SCRATCH_DIR_H
