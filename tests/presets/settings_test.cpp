// The data folders and the settings file plugin.ini.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "presets/IMPlugPaths.h"
#include "tests/common/scoped_env.h"
#include "tests/presets/test_files.h"

namespace presets_test {
namespace {

using q3test::ScopedEnv;

// Sets the process's file mode mask and puts the former one back at the end of the scope, even
// when an ASSERT leaves the test early. The mask belongs to the whole process, so without this
// later tests would create files under it.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : mOld(umask(mask)) {}
  ~ScopedUmask() { umask(mOld); }

 private:
  mode_t mOld;
};

// Permission bits of a folder, or 0 when the path is missing or is something other than a folder.
// A result of 0 therefore also serves as "no folder here".
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? (info.st_mode & 07777) : 0;
}

TEST(DataFolders, CreatedOnceWithMode0755WhateverTheMask) {
  // The masks catch different mistakes: under 0 a folder made with 0777 would stay 0777, and under
  // 077 one made with 0755 alone would end up 0700.
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    q3test::TempFolder dir;
    ScopedEnv xdg("XDG_DATA_HOME", dir.Path().c_str());
    ScopedUmask scopedMask(mask);
    IMPlugPaths paths;
    paths.InitDataFolders();
    EXPECT_EQ(std::string(paths.mDataPath.Get()), dir / "Quelvarin3");
    EXPECT_EQ(std::string(paths.mPresetPath.Get()), dir / "Quelvarin3/VST3");
    EXPECT_EQ(ModeOf(paths.mDataPath.Get()), 0755u);
    EXPECT_EQ(ModeOf(paths.mPresetPath.Get()), 0755u);
    // The mask can only be read by setting it, so the call sets the value already in force and
    // checks the one it returns.
    EXPECT_EQ(umask(mask), mask);  // the process's mask is left alone

    // A second instance finds the folders and creates or changes nothing.
    chmod(paths.mDataPath.Get(), 0700);
    IMPlugPaths second;
    second.InitDataFolders();
    EXPECT_EQ(ModeOf(second.mDataPath.Get()), 0700u);
    EXPECT_EQ(std::string(second.mPresetPath.Get()), paths.mPresetPath.Get());
  }
}

TEST(DataFolders, UserFolderFromTheEnvironment) {
  q3test::TempFolder home;
  // Both levels are made by hand because InitDataFolders creates only its own folders, not the
  // missing parents above them.
  ASSERT_EQ(mkdir((home / ".local").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((home / ".local/share").c_str(), 0755), 0);
  ScopedEnv homeEnv("HOME", home.Path().c_str());
  struct Case {
    const char* xdg;  // null: unset
    std::string expected;
  };
  // Unset, empty and relative values all fall back to the folder under HOME. The first case
  // creates the folder and the next two find it there.
  const Case cases[] = {
      {nullptr, home / ".local/share/Quelvarin3"},
      {"", home / ".local/share/Quelvarin3"},
      {"relative/data", home / ".local/share/Quelvarin3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    IMPlugPaths paths;
    paths.InitDataFolders();
    EXPECT_EQ(std::string(paths.mDataPath.Get()), c.expected);
    EXPECT_EQ(ModeOf(c.expected + "/VST3"), 0755u);
  }
  // The doubled slash at the end must not show up in the resulting path.
  ScopedEnv xdg("XDG_DATA_HOME", (home.Path() + "/xdg//").c_str());
  IMPlugPaths paths;
  paths.InitDataFolders();
  EXPECT_EQ(std::string(paths.mDataPath.Get()), home / "xdg/Quelvarin3");
  // Only one level is created: the missing parent stays missing, the paths are set all the same.
  EXPECT_EQ(ModeOf(paths.mDataPath.Get()), 0u);
  EXPECT_EQ(std::string(paths.mPresetPath.Get()), home / "xdg/Quelvarin3/VST3");
}

TEST(SettingsFile, HasUILines) {
  struct Case {
    const char* what;
    std::string text;
    int expected;
  };
  // The 2047 filler bytes put the key exactly where a new piece starts if the reader takes 2047
  // bytes at a time, so the key counts although it stands in the middle of a line.
  const std::string longLine = std::string(2047, 'x') + "HasUI=0\n";
  // The fallback passed below is 1, so an expected 1 mostly means that no line was accepted. In
  // "the last line wins" it comes from the second line; a reader that stopped at the first would
  // give 0. The binary case needs its explicit count of 11, since a plain C string would end at
  // the leading zero byte.
  const Case cases[] = {
      {"in its section", "[GUI]\nHasUI=0\n", 0},
      {"in another section", "[Audio]\nHasUI=0\n", 0},
      {"outside any section", "HasUI=0\n", 0},
      {"the last line wins", "HasUI=0\nHasUI=1\n", 1},
      {"blank before the equals sign", "HasUI =0\n", 1},
      {"blank before the key", " HasUI=0\n", 1},
      {"key in lower case", "hasui=0\n", 1},
      {"nothing behind the equals sign", "HasUI=\n", 1},
      {"nothing behind, at the end of the file", "HasUI=", 1},
      {"hexadecimal reads its leading 0", "HasUI=0x1\n", 0},
      {"negative", "HasUI=-1\n", -1},
      {"blanks and tabs before the number, text behind", "HasUI= \t0 # off\n", 0},
      {"no line break at the end", "HasUI=0", 0},
      {"a longer key", "HasUIx=0\n", 1},
      {"CRLF lines", "[GUI]\r\nHasUI=0\r\n", 0},
      {"a long line arrives in pieces", longLine, 0},
      {"too large for an int", "HasUI=99999999999\n", INT_MAX},
      {"empty file", "", 1},
      {"binary", std::string("\0\xff=HasUI=0", 11), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q3test::TempFolder dir;
    ASSERT_TRUE(WriteFile(dir / "plugin.ini", c.text));
    IMPlugPaths paths;
    paths.mDataPath.Set(dir.Path().c_str());
    EXPECT_EQ(paths.GetIniInt("GUI", "HasUI", 1), c.expected);
    EXPECT_EQ(paths.GetIniInt("Other", "HasUI", 1), c.expected);  // the section is not used
  }
  q3test::TempFolder empty;
  IMPlugPaths paths;
  paths.mDataPath.Set(empty.Path().c_str());
  // With no file the caller's fallback comes back; 7 is used because no other case here could
  // produce it.
  EXPECT_EQ(paths.GetIniInt("GUI", "HasUI", 7), 7);
}

// GetIniInt's answer from a child process, or nothing when it has not answered within 10 s (the
// child is then killed): a reader that waits or spins must fail the test, not hang it.
std::optional<int> IniIntWithin10Seconds(const std::string& dataPath) {
  int answer[2];
  if (pipe(answer) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    IMPlugPaths paths;
    paths.mDataPath.Set(dataPath.c_str());
    const int value = paths.GetIniInt("GUI", "HasUI", 1);
    // _exit leaves without running the test program's exit handlers or flushing output buffers
    // copied by the fork. The answer is one int, which fits into the pipe, so the child can finish
    // before the parent reads.
    _exit(write(answer[1], &value, sizeof(value)) == sizeof(value) ? 0 : 1);
  }
  // The parent gives up its write end so that, if the child dies without answering, the read below
  // sees end of file instead of blocking.
  close(answer[1]);
  std::optional<int> result;
  // 1000 rounds of 10 ms make up the 10 seconds. WNOHANG keeps each check from blocking on a child
  // that hangs.
  for (int waited = 0; waited < 1000; ++waited) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      int value = 0;
      if (read(answer[0], &value, sizeof(value)) == sizeof(value)) result = value;
      close(answer[0]);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  // Collects the killed child so that it does not stay behind as a zombie.
  waitpid(child, nullptr, 0);
  close(answer[0]);
  return result;
}

TEST(SettingsFile, OnlyARegularFileOfBoundedSizeIsRead) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& path)> make;
  };
  // The oversized file begins with a valid HasUI=0 line, so getting 1 shows that it is refused
  // whole and not read up to a limit. Its size is 2 MiB plus 8 bytes.
  const Case cases[] = {
      {"a named pipe nobody writes to",
       [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }},
      {"a link to /dev/zero",
       [](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; }},
      {"a link to /dev/urandom",
       [](const std::string& p) { return symlink("/dev/urandom", p.c_str()) == 0; }},
      {"a folder", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }},
      {"a file larger than any settings file",
       [](const std::string& p) { return WriteFile(p, "HasUI=0\n" + std::string(2 << 20, '#')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q3test::TempFolder dir;
    ASSERT_TRUE(c.make(dir / "plugin.ini"));
    // A child that never answers gives an empty optional, which is not equal to 1, so a hang fails
    // just like a wrong number.
    EXPECT_EQ(IniIntWithin10Seconds(dir.Path()), 1);
  }
  // A link to a settings file is read like the file.
  q3test::TempFolder dir;
  ASSERT_TRUE(WriteFile(dir / "settings", "HasUI=0\n"));
  ASSERT_EQ(symlink((dir / "settings").c_str(), (dir / "plugin.ini").c_str()), 0);
  EXPECT_EQ(IniIntWithin10Seconds(dir.Path()), 0);
}

}  // namespace
}  // namespace presets_test
