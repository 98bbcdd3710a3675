/*
 * Loads a VST3 shared library and holds its handle, its exit function and a factory reference.
 * Load first undoes an earlier load, then resolves the three exports, runs ModuleEntry and only
 * after that asks for the factory. Unload goes back through whichever of these steps were reached,
 * so the failure paths of Load can call it too.
 */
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
  // "/a/Foo.vst3/" becomes "/a/Foo.vst3/Contents/x86_64-linux/Foo.so". A name whose only dot comes
  // first keeps it.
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
  mLibraryPath = LibraryPathForBundle(path);
  struct stat status {};
  if (stat(mLibraryPath.c_str(), &status) != 0) {
    error = "no plug-in library at '" + mLibraryPath + "'";
    return false;
  }
  mHandle = dlopen(mLibraryPath.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (mHandle == nullptr) {
    const char* reason = dlerror();
    error = "cannot load '" + mLibraryPath + "': " + (reason ? reason : "unknown error");
    return false;
  }
  auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(mHandle, "ModuleEntry"));
  mModuleExit = reinterpret_cast<ModuleExitProc>(dlsym(mHandle, "ModuleExit"));
  auto getFactory = reinterpret_cast<Steinberg::GetFactoryProc>(dlsym(mHandle, "GetPluginFactory"));
  std::string missing;
  if (entry == nullptr) missing += " ModuleEntry";
  if (mModuleExit == nullptr) missing += " ModuleExit";
  if (getFactory == nullptr) missing += " GetPluginFactory";
  if (!missing.empty()) {
    error = "'" + mLibraryPath + "' is not a VST3 module: it does not export" + missing;
    Unload();
    return false;
  }
  if (!entry(mHandle)) {
    error = "ModuleEntry of '" + mLibraryPath + "' returned false";
    Unload();
    return false;
  }
  // Set only once ModuleEntry has returned true, so Unload does not call ModuleExit for a module
  // that refused to start.
  mEntered = true;
  mFactory = getFactory();
  if (mFactory == nullptr) {
    error = "GetPluginFactory of '" + mLibraryPath + "' returned no factory";
    Unload();
    return false;
  }
  return true;
}

void PluginModule::Unload() {
  // The factory's code lives in the library, so its release has to come before ModuleExit and
  // dlclose. Interfaces a caller still holds must be released before Unload for the same reason.
  if (mFactory != nullptr) {
    mFactory->release();
    mFactory = nullptr;
  }
  if (mEntered && mModuleExit != nullptr) mModuleExit();
  // Clearing each member makes a second Unload, such as the destructor's, do nothing.
  mEntered = false;
  mModuleExit = nullptr;
  if (mHandle != nullptr) {
    dlclose(mHandle);
    mHandle = nullptr;
  }
}

}  // namespace plugin_host
