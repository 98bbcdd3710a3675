#include "platform/os/Paths.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace iplug {

namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  const passwd* entry = getpwuid(getuid());
  if (entry && entry->pw_dir && entry->pw_dir[0] == '/') return entry->pw_dir;
  return {};
}

}  // namespace

std::string UserAppSupportPath() {
  // A relative XDG_DATA_HOME is invalid by the XDG base-directory rules and is ignored, so the
  // data folder never depends on the host's working directory.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') return WithoutTrailingSlashes(dataHome);
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return WithoutTrailingSlashes(home) + "/.local/share";
}

}  // namespace iplug

namespace iplug {
namespace {

std::string& ResourcesOverride() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string BundleResourcesPath() {
  if (!ResourcesOverride().empty()) return ResourcesOverride();
  // The module that holds this code: .../Name.vst3/Contents/x86_64-linux/Name.so.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&BundleResourcesPath), &info) == 0 || !info.dli_fname)
    return {};
  std::string path = info.dli_fname;
  for (int up = 0; up < 2; ++up) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    path.resize(slash);
  }
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || path.compare(slash + 1, std::string::npos, "Contents") != 0)
    return {};
  return path + "/Resources";
}

void SetBundleResourcesPath(const std::string& folder) {
  ResourcesOverride() = WithoutTrailingSlashes(folder);
}

}  // namespace iplug
