#include "tools/plugin-host/plugin_module.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace plugin_host {

namespace {

using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();

}  // namespace

std::string LibraryPathForBundle(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return path;
  std::string bundle = path;
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  const size_t slash = bundle.rfind('/');
  std::string stem = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
  return bundle + "/Contents/x86_64-linux/" + stem + ".so";
}

bool PluginModule::Load(const std::string& path, std::string& error) {
  Unload();
  libraryPath_ = LibraryPathForBundle(path);
  struct stat status {};
  if (stat(libraryPath_.c_str(), &status) != 0) {
    error = "no plug-in library at '" + libraryPath_ + "'";
    return false;
  }
  handle_ = dlopen(libraryPath_.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    error = "cannot load '" + libraryPath_ + "': " + (reason ? reason : "unknown error");
    return false;
  }
  auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(handle_, "ModuleEntry"));
  moduleExit_ = reinterpret_cast<ModuleExitProc>(dlsym(handle_, "ModuleExit"));
  auto getFactory = reinterpret_cast<Steinberg::GetFactoryProc>(dlsym(handle_, "GetPluginFactory"));
  std::string missing;
  if (entry == nullptr) missing += " ModuleEntry";
  if (moduleExit_ == nullptr) missing += " ModuleExit";
  if (getFactory == nullptr) missing += " GetPluginFactory";
  if (!missing.empty()) {
    error = "'" + libraryPath_ + "' is not a VST3 module: it does not export" + missing;
    Unload();
    return false;
  }
  if (!entry(handle_)) {
    error = "ModuleEntry of '" + libraryPath_ + "' returned false";
    Unload();
    return false;
  }
  entered_ = true;
  factory_ = getFactory();
  if (factory_ == nullptr) {
    error = "GetPluginFactory of '" + libraryPath_ + "' returned no factory";
    Unload();
    return false;
  }
  return true;
}

void PluginModule::Unload() {
  if (factory_ != nullptr) {
    factory_->release();
    factory_ = nullptr;
  }
  if (entered_ && moduleExit_ != nullptr) moduleExit_();
  entered_ = false;
  moduleExit_ = nullptr;
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

}  // namespace plugin_host
