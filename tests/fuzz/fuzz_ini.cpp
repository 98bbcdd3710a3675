// GetIniInt on arbitrary plugin.ini files.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "presets/IMPlugPaths.h"

// Writes the input as plugin.ini into a folder named after the process id, so that parallel
// fuzzers do not overwrite each other's file, then reads one integer key from it through
// IMPlugPaths.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = "/tmp/q3-fuzz-ini-" + std::to_string(getpid());
  static const bool made = mkdir(folder.c_str(), 0700) == 0 || true;
  (void)made;
  FILE* file = std::fopen((folder + "/plugin.ini").c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  IMPlugPaths paths;
  paths.mDataPath.Set(folder.c_str());
  paths.GetIniInt("GUI", "HasUI", 1);
  return 0;
}
