#pragma once
// The plug-in's in-memory presets: the factory list, the user list from the data folder and the
// scratch preset "Init", with the filter a preset-menu restore uses.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/iplug/IPluginBase.h"
#include "platform/iplug/IPreset.h"
#include "platform/iplug/WDL_PtrList.h"
#include "presets/IXMLPreset.h"

struct PresetLists {
  PresetLists() = default;
  ~PresetLists();
  PresetLists(const PresetLists&) = delete;
  PresetLists& operator=(const PresetLists&) = delete;

  WDL_PtrList<iplug::IPreset> mFactoryPresets{4096};  // owned
  WDL_PtrList<iplug::IPreset> mUserPresets{4096};     // owned, rebuilt by RescanUserPresets
  iplug::IPreset mScratchPreset;
  // While set, MakePresetFromNamedParamsXml appends to mFactoryPresets instead of filling slots.
  bool mAppendNewPresets = false;
  // While set, a restore applies only the parameters of mStateFilterTable.
  bool mStateFilterEnabled = false;
  const PresetParamEntry* mStateFilterTable = nullptr;

  // What the last rescan read from each file, in the order of the listing, so an unchanged file
  // is not read again when the menu opens (a folder of thousands of presets would stall the
  // editor at every opening).
  struct ScannedFile {
    uint32_t nameOffset = 0;  // of the file's name in mScannedNames
    int64_t size = 0;
    int64_t modifiedNs = 0;
    uint64_t inode = 0;
    bool filter = false;  // mStateFilterEnabled when it was read
    bool valid = false;
    // The preset made from the file, which mUserPresets holds at listIndex; the next rescan
    // takes it over while the list still holds it there.
    const iplug::IPreset* preset = nullptr;
    int listIndex = -1;
  };
  std::vector<ScannedFile> mScannedFiles;
  std::string mScannedNames;  // the names of mScannedFiles, each followed by a zero byte
};

// Rebuilds lists.mUserPresets from the valid preset files (".kzs" in the name) lying directly
// in dataPath, in alphabetical order. Does nothing while the plug-in has no editor.
void RescanUserPresets(const IXMLPreset& xml, iplug::IPluginBase& plugin, PresetLists& lists,
                       const char* dataPath);
