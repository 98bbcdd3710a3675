#pragma once
// The plug-in object: one instance per insert slot. It joins the framework's VST3 wrapper, the
// signal path with its engines, presets and settings, and the online version check.
//
// Names in plugin/: the mix-ins begin with I like the framework's classes; Ext marks an extension
// of the framework's wrapper, IExtPDCHandler the one for PDC (plug-in delay compensation: the
// latency the host must learn). The affixes of the editor's and the presets' classes are told in
// ui/IControlsKM.h and presets/IMPlugPaths.h.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "dsp/Relaxed.h"
#include "dsp/SignalPath.h"
#include "platform/igraphics/IGraphicsStructs.h"
#include "platform/igraphics/IPlugVST3View.h"
#include "platform/iplug/WDL_PtrList.h"
#include "plugin/ExtPDCHandler.h"
#include "plugin/Quelvarin3Ids.h"
#include "plugin/Quelvarin3VST3.h"
#include "presets/IMPlugPaths.h"
#include "presets/IXMLPreset.h"
#include "presets/PresetLists.h"
#include "update/UpdateCheck.h"
#include "update/UpdateMessageBox.h"

// The configuration the plug-in gives the framework.
iplug::Config MakeQuelvarin3Config();

// The editor joins the program's VST3 wrapper here.
class Quelvarin3 : public iplug::IPlugVST3Editor<Quelvarin3VST3>,
                   public IMPlugPaths,
                   public IExtPDCHandler,
                   public IXMLPreset,
                   public IXMLParameters,
                   public SignalPath,
                   public IUpdateMessageBox {
 public:
  explicit Quelvarin3(const iplug::InstanceInfo& info);
  ~Quelvarin3() override;

  // Framework hooks.
  void OnUIOpen() override;
  void OnUIClose() override;
  void OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset = -1) override;
  bool SerializeState(iplug::IByteChunk& chunk) const override;
  int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;
  void OnIdle() override;
  bool OnReset() override;
  void ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) override;
  // The host's setState: the program's state reading, with its VST2 branch.
  Steinberg::tresult SetHostState(Steinberg::IBStream* state) override;

  // The version check's messages, in the open editor's message box.
  void ShowUpdateMessage(const char* text, const char* caption) override;

  // Sets a host parameter from the plug-in's side: tells host and editor, runs no OnParamChange.
  void SetParamFromDelegate(int paramIdx, double value);

  // Editor readouts and mode labels; nothing until the editor's layout has run.
  void UpdateMeterReadouts();
  void UpdateModeLabels();
  // Builds the editor's controls on a new graphics object; nothing without a drawing context
  // (then the plug-in offers no editor any more) or when the controls exist already.
  void LayoutEditorControls(iplug::igraphics::IGraphics* ui);

  // The preset actions on the file the preset menu chose; an empty path does nothing. False
  // when nothing was loaded (a file that does not pass changes nothing) or the write failed.
  bool LoadPresetFile(const char* path);
  bool SavePresetFile(const char* path);

  // Parameter mirrors beyond the signal path's (which holds the ones the audio path reads).
  using SignalPath::mSampleRate;  // the rate the engines were built for, not the framework's
  int32_t mBlockSize = 0;         // the block size the engines were built for
  bool mAboutRequested = false;
  bool mUpdateCheckRequested = false;
  // The user presets have been read ahead of the preset menu's first opening in this editor.
  bool mPresetReadAheadDone = false;
  std::recursive_mutex mPluginMutex;
  Relaxed<bool> mMeterTick{false};
  bool mGuiResizePending = false;
  double mGuiScale = 1.0;
  int32_t mTooltips = 1;
  int32_t mUpdateCheck = 1;
  Relaxed<double> mTargetLevel{-23.0};
  int32_t mReadoutAbsolute = 1;
  Relaxed<int32_t> mMatchMode{0};
  Relaxed<int32_t> mGainMatch{0};
  Relaxed<int32_t> mResetMeter{0};

  // Editor bookkeeping: control indices stored by the layout, -1 while there is none.
  int32_t mModeLabelIdx[kNumModeLabels];
  int32_t mSourceLoudnessIdx = -1;
  int32_t mSourceTruePeakIdx = -1;
  int32_t mUpdateIndicatorIdx = -1;
  iplug::igraphics::IText mReadoutText;    // the source readouts' style, set by the layout
  WDL_PtrList<iplug::IParam> mMenuParams;  // owned; shown only in the plug-in menu
  int32_t mMenuParamTagBase = -1;
  bool mEditorBuilt = false;
  PresetLists mPresetLists;
  bool mUIOpen = false;
  // Where the version checks ask; the build's service unless a test points it elsewhere.
  UpdateService mUpdateService;
  // Editor and host parts of changes made on the audio thread, served by OnIdle.
  Relaxed<bool> mEditorRefreshPending{false};
  Relaxed<bool> mMatchGainPending{false};
  Relaxed<bool> mResetButtonTestPending{false};

 private:
  void InitParams();
  void InitPresets();
  void InitPlugControls();
  iplug::igraphics::IGraphics* MakeGraphics();
  void ReportLatency(int32_t latency) { IExtPDCHandler::ReportLatency(*this, latency); }
  // Follows "Limiter off/on" with the latency; reports at once to the hosts that need it.
  void LatencyStep();
  void ResetMetersLocked();
  void GainMatch(bool onAudioThread);
  void ResetButtonTest();
  void SetGuiScaleFromMenu(double scale);
  // "Fixed GUI Scale" ticks the item nearest to "GUI Scale", however the scale was set.
  void ShowGuiScaleInMenu();
};

// The preset name a save uses: the file name without folder and extension (at most 1023
// characters). The extension is cut only when its dot lies after the name's first character.
void PresetNameFromPath(const char* path, char* name, size_t nameSize);

// Creates one instance; instances are constructed one at a time across threads.
Quelvarin3* MakePlug(const iplug::InstanceInfo& info);
// The process-wide lock MakePlug holds while it constructs.
std::recursive_mutex& PlugCreationMutex();
// The factory's create function for the audio-module class: the new instance's
// IAudioProcessor interface.
Steinberg::FUnknown* CreatePlugInstance(void* context);
