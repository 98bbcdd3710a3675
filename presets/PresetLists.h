#pragma once
// The plug-in's in-memory presets: the factory list, the user list from the data folder and the
// scratch preset "Init", with the filter a preset-menu restore uses.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/iplug/IPluginBase.h"
#include "platform/iplug/IPreset.h"
#include "platform/iplug/WDL_PtrList.h"
#include "presets/IXMLPreset.h"

struct PresetReadAhead;
// Deletes a read-ahead where its type is complete, so that owners need not see it.
struct PresetReadAheadDeleter {
  void operator()(PresetReadAhead* ahead) const;
};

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
  // What tells a file unchanged since it was read. The change time as well as the modification
  // time: a file rewritten in place at the same size with its modification time put back (as
  // copy and sync tools do) has a new change time only.
  struct FileIdentity {
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
  };
  struct ScannedFile {
    uint32_t nameOffset = 0;  // of the file's name in mScannedNames
    FileIdentity identity;
    bool filter = false;  // mStateFilterEnabled when it was read
    bool valid = false;
    // The preset made from the file, which mUserPresets holds at listIndex; the next rescan
    // takes it over while the list still holds it there.
    const iplug::IPreset* preset = nullptr;
    int listIndex = -1;
  };
  std::vector<ScannedFile> mScannedFiles;
  std::string mScannedNames;  // the names of mScannedFiles, each followed by a zero byte

  // Files read ahead of the first rescan (ReadUserPresetsAhead); owned, null when none.
  std::unique_ptr<PresetReadAhead, PresetReadAheadDeleter> mReadAhead;
};

// Rebuilds lists.mUserPresets from the valid preset files (".kzs" in the name) lying directly
// in dataPath, in alphabetical order. Does nothing while the plug-in has no editor.
void RescanUserPresets(const IXMLPreset& xml, iplug::IPluginBase& plugin, PresetLists& lists,
                       const char* dataPath);

// Reads up to maxFiles more preset files of dataPath ahead of the first rescan, which then takes
// over the presets of the files that have not changed since; true when there is nothing more
// to read. The editor's idle ticks call it, so that a folder of thousands of presets is read in
// slices before the menu first asks for it instead of in one stall at that click. Only the first
// rescan reads every file: later ones read changed files only. Does nothing (true) while the
// plug-in has no editor.
bool ReadUserPresetsAhead(const IXMLPreset& xml, iplug::IPluginBase& plugin, PresetLists& lists,
                          const char* dataPath, int maxFiles);
