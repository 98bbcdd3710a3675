// Saving a file whole or not at all: the file it replaces survives every failure.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/AtomicFile.h"
#include "tests/common/file_limits.h"
#include "tests/common/temp_folder.h"

namespace {

using iplug::WriteFileAtomically;

// Saves files through WriteFileAtomically in temporary folders and then checks content,
// permissions, errno and the folder's listing. The first test covers saves that succeed, the
// second provokes one error per table row, and the third runs on a small file system that has been
// filled up. The helpers here read the state back from disk. Comparing listings is what reveals a
// leftover temporary file, which content checks alone would miss.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in folder, sorted, without "." and "..".
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* listing = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(listing))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names.push_back(entry->d_name);
    closedir(listing);
  }
  // readdir returns names in no set order; sorting lets the tests compare against fixed lists.
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps the permission bits along with setuid, setgid and sticky, and drops the file type. If stat
// fails, the zeroed struct gives 0.
mode_t Permissions(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

TEST(AtomicFile, CreatesAndReplacesWholeFilesKeepingTheirPermissions) {
  q3test::TempFolder dir("q3-atomic");
  const std::string path = dir / "preset.kzs";

  ASSERT_TRUE(WriteFileAtomically(path, "first"));
  EXPECT_EQ(ReadAll(path), "first");
  // A new file gets what any new file gets under the umask.
  const int reference = open((dir / "reference").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  // The reference is made with mode 0666 less the umask, so the comparison holds under whatever
  // umask the tests run with.
  ASSERT_GE(reference, 0);
  close(reference);
  EXPECT_EQ(Permissions(path), Permissions(dir / "reference"));
  unlink((dir / "reference").c_str());

  // A mode set by hand shows that the replacement takes over the old file's permissions, not those
  // of a new file.
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(WriteFileAtomically(path, std::string(100000, 'x')));
  EXPECT_EQ(ReadAll(path), std::string(100000, 'x'));
  EXPECT_EQ(Permissions(path), 0640u);

  // Through a link the file it names is replaced; the link stays.
  ASSERT_EQ(symlink("preset.kzs", (dir / "link.kzs").c_str()), 0);
  // The length is given because the text holds a zero byte: 16 characters, the zero and "!" make
  // 18. Built without it, the string would stop at 16.
  ASSERT_TRUE(WriteFileAtomically(dir / "link.kzs", std::string("through the link\0!", 18)));
  EXPECT_EQ(ReadAll(path), std::string("through the link\0!", 18));
  struct stat link {};
  // lstat looks at the link itself; stat would follow it and report the regular file.
  ASSERT_EQ(lstat((dir / "link.kzs").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));

  ASSERT_TRUE(WriteFileAtomically(path, ""));
  EXPECT_EQ(ReadAll(path), "");
  // Only the file and its link may remain after all the saves.
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"link.kzs", "preset.kzs"}));
}

TEST(AtomicFile, FailedSaveKeepsTheOldFileAndLeavesNothingBehind) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* what;
    std::function<void(const q3test::TempFolder&)> prepare;
    const char* name;  // written to, in the folder
    int error;
    bool skipAsRoot;  // permissions do not bind root
  };
  const Case cases[] = {
      {"more than the file size limit allows", [](const q3test::TempFolder&) {}, "preset.kzs",
       EFBIG, false},
      {"a missing folder", [](const q3test::TempFolder&) {}, "missing/preset.kzs", ENOENT, false},
      {"a folder in the file's place",
       [](const q3test::TempFolder& dir) { mkdir((dir / "folder.kzs").c_str(), 0755); },
       "folder.kzs", EISDIR, false},
      {"a write-protected file",
       [](const q3test::TempFolder& dir) { chmod((dir / "preset.kzs").c_str(), 0444); },
       "preset.kzs", EACCES, true},
      {"a folder that cannot be written",
       [](const q3test::TempFolder& dir) { chmod(dir.Path().c_str(), 0555); }, "preset.kzs", EACCES,
       true},
  };
  const std::string old = "<the preset saved before/>";
  const std::string bigger(4096, 'n');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Root passes permission checks, so these saves would succeed and the expected EACCES would
    // not come.
    if (root && c.skipAsRoot) continue;
    q3test::TempFolder dir("q3-atomic");
    ASSERT_TRUE(WriteFileAtomically(dir / "preset.kzs", old));
    c.prepare(dir);
    // Listed after prepare, since a case may add an entry of its own.
    const std::vector<std::string> before = Entries(dir.Path());
    // Cleared so that an error code left by an earlier call cannot pass for the one expected.
    errno = 0;
    {
      // 4096 bytes exceed the 1024 allowed, while the old preset was saved before the limit
      // applied. The inner scope lifts the limit before the checks below.
      q3test::ScopedFileSizeLimit limit(1024);
      ASSERT_TRUE(limit.Active());
      EXPECT_FALSE(WriteFileAtomically(dir / c.name, bigger));
    }
    // Checked first, because the file calls that follow may change errno.
    EXPECT_EQ(errno, c.error) << std::strerror(errno);
    EXPECT_EQ(ReadAll(dir / "preset.kzs"), old);
    // Gives back write access to the folder one case made read-only, so that its contents can be
    // deleted again.
    chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(Entries(dir.Path()), before);
  }
}

TEST(AtomicFile, FullDiskKeepsTheOldFileAndMakesNoEmptyOne) {
  q3test::TempFolder dir("q3-atomic");
  const std::string folder = dir.Path();
  // The body counts its failures and returns the number, so 0 means that every check held; the
  // test itself asserts only on that result.
  const int result = q3test::RunOnSmallFileSystem(folder, 64 * 1024, [&folder] {
    int failures = 0;
    auto check = [&failures](bool ok, const char* what) {
      if (!ok) {
        std::fprintf(stderr, "full disk: %s (%s)\n", what, std::strerror(errno));
        ++failures;
      }
    };
    const std::string path = folder + "/preset.kzs";
    check(WriteFileAtomically(path, "<the preset saved before/>"), "the first save");
    // The old preset is saved while there is still room; only then is the space used up, so the
    // next save has a file to preserve.
    check(q3test::FillFileSystem(folder, "filler"), "filling the disk");
    errno = 0;
    check(!WriteFileAtomically(path, std::string(8192, 'n')), "the save over the old file fails");
    check(errno == ENOSPC, "with ENOSPC");
    check(ReadAll(path) == "<the preset saved before/>", "the old file is kept");
    check(!WriteFileAtomically(folder + "/new.kzs", "<new/>"), "a new file fails");
    // "filler" sorts before "preset.kzs", and "new.kzs" must not show up even as an empty file.
    check(Entries(folder) == std::vector<std::string>{"filler", "preset.kzs"},
          "no empty or partial file is left");
    return failures;
  });
  // A separate code tells a system that cannot provide the small file system from one where checks
  // failed.
  if (result == q3test::kNoSmallFileSystem)
    GTEST_SKIP() << "no unprivileged tmpfs (user namespaces) on this system";
  EXPECT_EQ(result, 0);
}

}  // namespace
