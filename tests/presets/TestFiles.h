/*
 * Gives a test a throwaway folder under /tmp and helpers to write, read and edit the files in it.
 * The folder and everything in it live exactly as long as the TempDir object.
 */
#pragma once
// Temporary folders and files for the preset tests.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace presets_test {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/q3-presets-XXXXXX";
    const char* made = mkdtemp(pattern);
    mPath = made ? made : "";
  }
  ~TempDir() { RemoveTree(mPath); }
  // A copy would delete the same folder a second time, possibly while the other object still uses
  // it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return mPath; }
  std::string operator/(const std::string& name) const { return mPath + "/" + name; }

  static void RemoveTree(const std::string& path) {
    struct stat info {};
    // lstat does not follow symbolic links, so a link is unlinked itself and its target stays
    // untouched.
    if (lstat(path.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
      // A folder left without permissions could not be listed or emptied, so owner access is
      // restored first.
      chmod(path.c_str(), 0700);
      if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
          const std::string name = entry->d_name;
          if (name != "." && name != "..") RemoveTree(path + "/" + name);
        }
        closedir(dir);
      }
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }

 private:
  std::string mPath;
};

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text stays as it is when from does not occur in it.
inline void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace presets_test
