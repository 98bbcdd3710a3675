#pragma once
// Format-independent plug-in base: identity from the configuration record, host identity,
// state serialisation hooks and the framework's preset slots.

#include "platform/iplug/IByteChunk.h"
#include "platform/iplug/IPlugConfig.h"
#include "platform/iplug/IPlugEditorDelegate.h"
#include "platform/iplug/IPreset.h"
#include "platform/iplug/WDL_String.h"

namespace iplug {

// The host number before the host has been identified.
inline constexpr int kHostNotIdentified = -1;

// The editor delegate is a virtual base: a graphics layer joins it in the plug-in's class
// (IGEditorDelegate), sharing the parameters.
class IPluginBase : public virtual IEditorDelegate {
 public:
  IPluginBase(const Config& config);
  ~IPluginBase() override;

  const char* GetPluginName() const { return mPluginName.Get(); }
  const char* GetProductName() const { return mProductName.Get(); }
  const char* GetMfrName() const { return mMfrName.Get(); }
  // The vendor version, packed (major << 16 | minor << 8 | patch) or as decimal (major * 10000 +
  // ...).
  int GetPluginVersion(bool decimal) const;
  void GetPluginVersionStr(WDL_String& text) const;  // "major.minor.patch"
  int GetUniqueID() const { return mUniqueID; }
  int GetMfrID() const { return mMfrID; }
  const char* GetChannelIOStr() const { return mChannelIOStr.Get(); }
  const char* GetBundleID() const { return mBundleID.Get(); }
  bool DoesStateChunks() const { return mStateChunks; }
  bool HasUI() const { return mHasUI; }
  int GetEditorWidth() const { return mEditorWidth; }
  int GetEditorHeight() const { return mEditorHeight; }

  // The host's identity: kHostNotIdentified until identified, then the plug-in's host number.
  int GetHost() const { return mHost; }
  int GetHostVersion(bool decimal) const;

  // State: by default the parameter values in index order; plug-ins override both.
  virtual bool SerializeState(IByteChunk& chunk) const { return SerializeParams(chunk); }
  // Reads from startPos; returns the position behind what was read, or a negative value.
  virtual int UnserializeState(const IByteChunk& chunk, int startPos) {
    return UnserializeParams(chunk, startPos);
  }
  bool SerializeParams(IByteChunk& chunk) const;
  int UnserializeParams(const IByteChunk& chunk, int startPos);

  // Preset slots.
  int NPresets() const { return mPresets.GetSize(); }
  IPreset* GetPreset(int index) const { return mPresets.Get(index); }
  const char* GetPresetName(int index) const;
  int GetCurrentPresetIdx() const { return mCurrentPresetIdx; }
  // Stores the current state into the current slot (emptied first); names it when name is not
  // empty.
  void ModifyCurrentPreset(const char* name = nullptr);
  // Applies a slot through UnserializeState; an uninitialised slot takes the current state instead.
  bool RestorePreset(int index);
  // Reports a preset change to the host; the format wrapper overrides it.
  virtual void InformHostOfPresetChange() {}

  // OnParamChange for every parameter in index order.
  void OnParamReset(EParamSource source);

 protected:
  WDL_String mPluginName;
  WDL_String mProductName;
  WDL_String mMfrName;
  WDL_String mChannelIOStr;
  WDL_String mBundleID;
  int mVersion = 0;
  int mUniqueID = 0;
  int mMfrID = 0;
  bool mStateChunks = true;
  bool mHasUI = false;
  int mEditorWidth = 0;
  int mEditorHeight = 0;
  int mHost = kHostNotIdentified;
  int mHostVersion = 0;
  WDL_PtrList<IPreset> mPresets;
  int mCurrentPresetIdx = 0;
};

}  // namespace iplug
