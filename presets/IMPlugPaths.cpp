#include "presets/IMPlugPaths.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/Paths.h"
#include "presets/XmlDocument.h"

namespace {

// The product name, from the identity header through the build.
constexpr const char* kDataFolderName = Q3_PRODUCT_NAME;
constexpr const char* kPresetFolderName = "VST3";
constexpr const char* kIniFileName = "plugin.ini";
// Owner may write; group and others may only read and enter, so no other local user can
// plant presets or settings that every instance would load.
constexpr mode_t kDataFolderMode = 0755;
constexpr int kIniLineBufferSize = 2048;

// Creates the one missing folder level; its mode does not depend on the process's umask,
// which is never changed (other threads of the host may be creating files).
void CreateFolderWhenMissing(const char* path) {
  struct stat info {};
  if (stat(path, &info) == 0) return;
  if (mkdir(path, kDataFolderMode) == 0) chmod(path, kDataFolderMode);
}

}  // namespace

void IMPlugPaths::InitDataFolders() {
  mDataPath.Set("");
  mPresetPath.Set("");
  mDataPath.Set(iplug::UserAppSupportPath().c_str());
  mDataPath.Append("/");
  mDataPath.Append(kDataFolderName);
  CreateFolderWhenMissing(mDataPath.Get());
  mPresetPath.Set(mDataPath.Get());
  mPresetPath.Append("/");
  mPresetPath.Append(kPresetFolderName);
  CreateFolderWhenMissing(mPresetPath.Get());
}

int IMPlugPaths::GetIniInt(const char* /*section*/, const char* key, int defaultValue) const {
  WDL_String path(mDataPath.Get());
  path.Append("/");
  path.Append(kIniFileName);
  // Read as the preset files are: a regular file only, never waited on, of bounded size.
  std::string text;
  if (!presets_detail::ReadRegularFile(path.Get(), text)) return defaultValue;

  // A line counts when it starts with the key directly followed by "=" and an integer
  // (blanks may precede the number; anything behind it is ignored). The key is matched
  // as text, never used as a scanf pattern. Lines are taken in pieces of at most
  // kIniLineBufferSize - 1 bytes, as a line buffer of that size reads them.
  const size_t keyLength = key ? std::strlen(key) : 0;
  int result = defaultValue;
  char line[kIniLineBufferSize];
  for (size_t at = 0; keyLength > 0 && at < text.size();) {
    const size_t lineEnd = text.find('\n', at);
    const size_t pieceEnd = std::min({lineEnd == std::string::npos ? text.size() : lineEnd + 1,
                                      text.size(), at + sizeof(line) - 1});
    std::memcpy(line, text.data() + at, pieceEnd - at);
    line[pieceEnd - at] = '\0';
    at = pieceEnd;
    if (std::strncmp(line, key, keyLength) != 0 || line[keyLength] != '=') continue;
    const char* number = line + keyLength + 1;
    char* end = nullptr;
    const long value = std::strtol(number, &end, 10);
    if (end == number) continue;
    if (value > INT_MAX)
      result = INT_MAX;
    else if (value < INT_MIN)
      result = INT_MIN;
    else
      result = static_cast<int>(value);
  }
  return result;
}
