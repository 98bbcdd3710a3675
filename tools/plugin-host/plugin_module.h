// A VST3 module loaded the way Linux hosts load it: dlopen, ModuleEntry, GetPluginFactory.
#pragma once

#include <string>

#include "platform/vst3/ipluginbase.h"

namespace plugin_host {

class PluginModule {
 public:
  PluginModule() = default;
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;
  ~PluginModule() { Unload(); }

  // `path` is a bundle folder (NAME.vst3, whose Contents/x86_64-linux/NAME.so is loaded) or a .so
  // file. Fails with a message when the file does not load, lacks one of the three exports, or
  // refuses to start.
  bool Load(const std::string& path, std::string& error);
  // Releases the factory, calls ModuleExit and closes the library.
  void Unload();

  Steinberg::IPluginFactory* Factory() const { return mFactory; }
  const std::string& LibraryPath() const { return mLibraryPath; }

 private:
  void* mHandle = nullptr;
  bool mEntered = false;
  bool (*mModuleExit)() = nullptr;
  Steinberg::IPluginFactory* mFactory = nullptr;
  std::string mLibraryPath;
};

// The .so inside a bundle folder, or the path itself when it is not a folder.
std::string LibraryPathForBundle(const std::string& path);

}  // namespace plugin_host
