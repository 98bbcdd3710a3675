#pragma once
// The plug-in's in-memory presets: the factory list, the user list from the data folder and the
// scratch preset "Init", with the filter a preset-menu restore uses.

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
};

// Rebuilds lists.mUserPresets from the valid preset files (".kzs" in the name) lying directly
// in dataPath, in alphabetical order. Does nothing while the plug-in has no editor.
void RescanUserPresets(const IXMLPreset& xml, iplug::IPluginBase& plugin, PresetLists& lists,
                       const char* dataPath);
