#pragma once
// Mix-in of the plug-in object: its data folders and settings file, and the state of the
// last online version check.
//
// Names in presets/: I begins each mix-in of the plug-in object, as the framework's classes
// begin (IXMLPreset, IXMLParameters); IMPlugPaths is the mix-in (I) of the plug-in (mPlug,
// MPlug) that keeps its paths.

#include <cstdint>

#include "platform/igraphics/IGraphicsEditorDelegate.h"
#include "platform/iplug/WDL_String.h"

class IMPlugPaths {
 public:
  // The data folder "<user data>/Quelvarin3" and its "VST3" sub-folder; creates them when missing.
  void InitDataFolders();
  // The integer of the last "key=<n>" line of plugin.ini in the data folder, else defaultValue.
  int GetIniInt(const char* section, const char* key, int defaultValue) const;

  // The About box: the plug-in, build, host and processing set-up in a message box of the open
  // editor; nothing without one. Defined beside the plug-in object (plugin/), which the mix-in
  // serves; the text is ui/AboutBox.h's.
  void BuildAboutText();

  // The online version check (update/) keeps its last transfer's result here.
  char mErrorText[1024] = {};  // libcurl's text for the last version check's transfer
  int32_t mErrorCode = 0;      // libcurl's code of that transfer; -1 while a check runs
  iplug::IGEditorDelegate* mPlug = nullptr;  // the owning plug-in, for its editor
  WDL_String mDataPath;
  WDL_String mPresetPath;
};
