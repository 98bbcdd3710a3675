/*
 * Fills the plug-in's identity from the configuration record and moves its state between live
 * parameters, byte chunks and preset slots. The preset calls go through the virtual SerializeState
 * and UnserializeState, so a plug-in that overrides these changes what a slot holds. Parameter
 * values carry no tags in the chunk: writing and reading rely on the same index order.
 */
#include "platform/iplug/IPluginBase.h"

#include <cstdio>

namespace iplug {

IPluginBase::IPluginBase(const Config& config) {
  AddParams(config.nParams);
  mPluginName.Set(config.pluginName);
  mProductName.Set(config.productName);
  mMfrName.Set(config.mfrName);
  mChannelIOStr.Set(config.channelIOStr);
  mBundleID.Set(config.bundleID);
  mVersion = config.vendorVersion;
  mUniqueID = config.uniqueID;
  mMfrID = config.mfrID;
  mStateChunks = config.plugDoesChunks;
  mHasUI = config.plugHasUI;
  mEditorWidth = config.plugWidth;
  mEditorHeight = config.plugHeight;
  for (int i = 0; i < config.nPresets; ++i) mPresets.Add(new IPreset());
}

// The slots were allocated by the constructor and belong to the list, so they are deleted with it.
IPluginBase::~IPluginBase() { mPresets.Empty(true); }

int IPluginBase::GetPluginVersion(bool decimal) const {
  if (!decimal) return mVersion;
  // Packed 0x00010203 gives 1 * 10000 + 2 * 100 + 3 = 10203.
  return (mVersion >> 16) * 10000 + ((mVersion >> 8) & 0xFF) * 100 + (mVersion & 0xFF);
}

void IPluginBase::GetPluginVersionStr(WDL_String& text) const {
  text.SetFormatted(MAX_PLUGIN_NAME_LEN, "%d.%d.%d", mVersion >> 16, (mVersion >> 8) & 0xFF,
                    mVersion & 0xFF);
}

int IPluginBase::GetHostVersion(bool decimal) const {
  if (!decimal) return mHostVersion;
  return (mHostVersion >> 16) * 10000 + ((mHostVersion >> 8) & 0xFF) * 100 + (mHostVersion & 0xFF);
}

bool IPluginBase::SerializeParams(IByteChunk& chunk) const {
  bool ok = true;
  for (int i = 0; i < NParams() && ok; ++i) {
    double value = GetParam(i)->Value();
    ok = chunk.Put(&value) > 0;
  }
  return ok;
}

int IPluginBase::UnserializeParams(const IByteChunk& chunk, int startPos) {
  int pos = startPos;
  for (int i = 0; i < NParams() && pos >= 0; ++i) {
    double value = 0.0;
    pos = chunk.Get(&value, pos);
    // A failed read ends the loop; parameters read before it keep their new values and are still
    // reported below.
    if (pos >= 0) GetParam(i)->Set(value);
  }
  OnParamReset(kPresetRecall);
  return pos;
}

const char* IPluginBase::GetPresetName(int index) const {
  const IPreset* preset = mPresets.Get(index);
  return preset ? preset->mName : "";
}

void IPluginBase::ModifyCurrentPreset(const char* name) {
  IPreset* preset = mPresets.Get(mCurrentPresetIdx);
  if (!preset) return;
  preset->mChunk.Clear();
  SerializeState(preset->mChunk);
  if (name && name[0]) preset->SetName(name);
}

bool IPluginBase::RestorePreset(int index) {
  IPreset* preset = mPresets.Get(index);
  if (!preset) return false;
  bool restored = false;
  // The first visit to an unused slot captures the current state, so coming back to it later
  // restores that state.
  if (!preset->mInitialized) {
    preset->mInitialized = true;
    restored = SerializeState(preset->mChunk);
  } else {
    restored = UnserializeState(preset->mChunk, 0) > 0;
  }
  // A failed restore leaves the current index as it was.
  if (restored) {
    mCurrentPresetIdx = index;
    OnRestoreState();
  }
  return restored;
}

void IPluginBase::OnParamReset(EParamSource source) {
  for (int i = 0; i < NParams(); ++i) OnParamChange(i, source, -1);
}

}  // namespace iplug
