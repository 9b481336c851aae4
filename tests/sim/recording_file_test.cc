// The file a recording is made in: a new regular file of mode 0600, or with replace a regular
// file replaced whole; never through a symbolic link, never a FIFO (which would be waited
// on), a device or a folder, and whatever was planted there stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include "sim/recorder/recording_file.h"
#include "tests/support/open_fds.h"
#include "tests/support/scratch_dir.h"

namespace {

using vqttest::ScratchDir;

// A file that cannot be opened reads as an empty string here, so an empty result alone does not
// prove that the file exists; a check of ModeOf, which gives 0 for a missing path, tells the two
// apart.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of its statement, so the contents are in the file
// before its mode changes. The mode is set by chmod because the one a file is created with is cut
// by the umask.
void MakeFile(const std::string& path, const std::string& contents, mode_t mode) {
  std::ofstream(path, std::ios::binary) << contents;
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// lstat does not follow a symbolic link, so a link at the path would show its own mode and not its
// target's.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// A directory is listed in no set order; the set makes two listings comparable. A dangling link is
// listed by its name too.
std::set<std::string> Names(const ScratchDir& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// What a case plants at the recording's path (in `folder`), and the path it is then written to.
struct Planted {
  const char* what;
  std::function<std::string(const ScratchDir& folder)> plant;
  const char* says;  // the end of the sentence that refuses it
};

TEST(RecordingFileCreation, RefusesAnythingButANewRegularFileAndLeavesItAlone) {
  const Planted cases[] = {
      {"a symbolic link to a file of the user's",
       [](const ScratchDir& folder) {
         EXPECT_EQ(symlink(folder.File("victim").c_str(), folder.File("r.jsonl").c_str()), 0);
         return folder.File("r.jsonl");
       },
       " is a symbolic link; a recording is written to a regular file only"},
      {"a dangling symbolic link",
       [](const ScratchDir& folder) {
         // Nothing is made under the name planted, so a creation that followed the link would show
         // as a new name in the listing afterwards.
         EXPECT_EQ(symlink(folder.File("planted").c_str(), folder.File("r.jsonl").c_str()), 0);
         return folder.File("r.jsonl");
       },
       " is a symbolic link; a recording is written to a regular file only"},
      {"a FIFO that nobody reads",
       [](const ScratchDir& folder) {
         // Opening a FIFO for writing waits for a reader by default, and there is none: a creation
         // that opened it that way would hang the test instead of failing it.
         EXPECT_EQ(mkfifo(folder.File("r.jsonl").c_str(), 0600), 0);
         return folder.File("r.jsonl");
       },
       " is a FIFO; a recording is written to a regular file only"},
      {"a folder",
       [](const ScratchDir& folder) {
         EXPECT_EQ(mkdir(folder.File("r.jsonl").c_str(), 0700), 0);
         return folder.File("r.jsonl");
       },
       " is a folder; a recording is written to a regular file only"},
      {"a device", [](const ScratchDir&) { return std::string("/dev/null"); },
       " is a device; a recording is written to a regular file only"},
  };
  for (const bool replace : {false, true}) {
    for (const Planted& c : cases) {
      // A fresh folder for each case, since all but the device are planted under the same name,
      // r.jsonl.
      ScratchDir folder;
      MakeFile(folder.File("victim"), "precious", 0644);
      const std::string path = c.plant(folder);
      const std::set<std::string> before = Names(folder);
      // Counted after planting, so that the comparison below covers the call alone. A refusal
      // throws and hands back no descriptor, so one it had left open could not be closed by the
      // caller.
      const int descriptors = vqttest::OpenDescriptorCount();
      try {
        vqtsim::CreateRecordingFile(path, replace);
        ADD_FAILURE() << "taken: " << c.what << (replace ? ", replacing" : "");
      } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), "the recording file " + path + c.says) << c.what;
      }
      EXPECT_EQ(vqttest::OpenDescriptorCount(), descriptors) << c.what;
      EXPECT_EQ(Names(folder), before) << c.what << ": nothing made, nothing removed";
      EXPECT_EQ(Contents(folder.File("victim")), "precious") << c.what;
      EXPECT_EQ(ModeOf(folder.File("victim")), 0644u) << c.what;
    }
  }
}

TEST(RecordingFileCreation, AnExistingFileOnlyWhenAskedToReplaceIt) {
  ScratchDir folder;
  const std::string path = folder.File("r.jsonl");
  MakeFile(path, "an earlier recording\n", 0644);
  try {
    vqtsim::CreateRecordingFile(path, false);
    ADD_FAILURE() << "an existing file was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), "the recording file " + path +
                                " exists already; --replace-recording replaces it");
  }
  EXPECT_EQ(Contents(path), "an earlier recording\n");
  EXPECT_EQ(ModeOf(path), 0644u);
}

// Replaced by a new file renamed over it: the old file's other name keeps what it held, and
// nothing is left beside it.
TEST(RecordingFileCreation, ReplacesARegularFileWholeWithAPrivateOne) {
  ScratchDir folder;
  const std::string path = folder.File("r.jsonl");
  MakeFile(path, "an earlier recording\n", 0644);
  // A second hard link to the same inode: truncating the file or changing its mode in place would
  // show under both names.
  ASSERT_EQ(link(path.c_str(), folder.File("kept").c_str()), 0);
  const int fd = vqtsim::CreateRecordingFile(path, true);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "new\n", 4), 4);
  close(fd);
  EXPECT_EQ(Contents(path), "new\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(Contents(folder.File("kept")), "an earlier recording\n");
  EXPECT_EQ(ModeOf(folder.File("kept")), 0644u);
  EXPECT_EQ(Names(folder), (std::set<std::string>{"r.jsonl", "kept"}));
}

TEST(RecordingFileCreation, PrivateWhateverTheUmask) {
  // With 0277 a file created as 0600 would come out as 0400, and with 0777 as 0000, so the mode
  // cannot be left to creation alone. With 0 the umask takes nothing away, and a mode asked for
  // too widely would show.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}, mode_t{0777}}) {
    for (const bool replace : {false, true}) {
      ScratchDir folder;
      const std::string path = folder.File("r.jsonl");
      if (replace) MakeFile(path, "old", 0666);
      // The umask belongs to the whole process: it is set after the folder and the old file are
      // made, and put back before an ASSERT can leave the test.
      const mode_t saved = umask(mask);
      const int fd = vqtsim::CreateRecordingFile(path, replace);
      umask(saved);
      ASSERT_GE(fd, 0);
      close(fd);
      EXPECT_EQ(ModeOf(path), 0600u) << "umask " << std::oct << mask << (replace ? ", replaced" : "");
      EXPECT_EQ(Contents(path), "");
    }
  }
}

TEST(RecordingFileCreation, NamesTheFileItCannotMake) {
  ScratchDir folder;
  for (const bool replace : {false, true}) {
    const std::string path = folder.File("no-such-folder/r.jsonl");
    try {
      vqtsim::CreateRecordingFile(path, replace);
      ADD_FAILURE() << "made in a folder that is not there";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(),
                "cannot write the recording file " + path + ": No such file or directory");
    }
  }
}

}  // namespace
