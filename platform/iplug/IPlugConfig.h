#pragma once
// The configuration record a plug-in hands to the framework, and the per-instance
// information the format wrapper passes to the plug-in's constructor.

namespace iplug {

struct Config {
  int nParams = 0;
  int nPresets = 0;
  const char* channelIOStr =
      "1-1";  // e.g. "1-1 2-2": configurations of "inputs-outputs" channel counts
  const char* pluginName = "";
  const char* productName = "";
  const char* mfrName = "";
  int vendorVersion = 0;  // major << 16 | minor << 8 | patch
  int uniqueID = 0;       // four characters, first one highest
  int mfrID = 0;
  int latency = 0;
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = true;
  int plugType = 0;
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  int plugMinWidth = 0;
  int plugMaxWidth = 0;
  int plugMinHeight = 0;
  int plugMaxHeight = 0;
  bool plugHostResize = false;
  const char* bundleID = "";
};

// What the format wrapper knows when it creates an instance.
struct InstanceInfo {
  void* mContext = nullptr;  // the factory's context argument, unused by the VST3 wrapper
};

}  // namespace iplug
