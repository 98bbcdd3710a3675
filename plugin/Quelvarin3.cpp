// The plug-in object: configuration, construction, the editor hooks, state, the audio-block
// frame and reset, and its creation by the factory.

#include "plugin/Quelvarin3.h"

#include <cmath>
#include <limits>

#include "platform/igraphics/IGraphics.h"
#include "plugin/EditorLayout.h"
#include "plugin/HostState.h"
#include "plugin/HostTable.h"
#include "plugin/ParseNumberWithK.h"
#include "plugin/Quelvarin3Identity.h"
#include "presets/XmlPresetChunk.h"
#include "update/UpdateRequests.h"

using iplug::IParam;

iplug::Config MakeQuelvarin3Config() {
  iplug::Config config;
  config.nParams = kNumParams;
  config.nPresets = 1;
  config.channelIOStr = "1-1 2-2";
  config.pluginName = kProductName;
  config.productName = kProductName;
  config.mfrName = kMakerName;
  config.vendorVersion = kProductVendorVersion;
  config.uniqueID = static_cast<int>(kUniqueIdCode);
  config.mfrID = static_cast<int>(kMakerCode);
  config.latency = 0;
  config.plugDoesMidiIn = false;
  config.plugDoesMidiOut = false;
  config.plugDoesMPE = false;
  config.plugDoesChunks = true;
  config.plugType = iplug::kEffect;
  config.plugHasUI = true;
  config.plugWidth = kEditorWidth;
  config.plugHeight = kEditorHeight;
  // The limits come to 312 x 250 and 1248 x 1000.
  config.plugMinWidth = kEditorWidth / 2;
  config.plugMaxWidth = kEditorWidth * 2;
  config.plugMinHeight = kEditorHeight / 2;
  config.plugMaxHeight = kEditorHeight * 2;
  config.plugHostResize = false;
  config.bundleID = kBundleId;
  return config;
}

Quelvarin3::Quelvarin3(const iplug::InstanceInfo& info)
    : IPlugVST3Editor(info, MakeQuelvarin3Config()) {
  for (int32_t& index : mModeLabelIdx) index = -1;
  InstallParseNumberWithK();

  mPlug = this;
  InitDataFolders();

  mPresetLists.mAppendNewPresets = true;
  mPresetLists.mStateFilterTable = PresetParamTable;
  mParamTable = PresetParamTable;
  mParamTableEnabled = true;
  mAltPluginNames = AltPluginNames;
  mAltPluginNamesEnabled = true;

  if (GetIniInt("GUI", "HasUI", 1) == 0) mHasUI = false;

  mSampleRate = GetSampleRate();
  mDspLatency = GetLatency();
  mBlockSize = GetBlockSize();

  // Without memory for the engines, the host's first set-up builds them, whatever its rate.
  if (!InitDsp()) mSampleRate = std::numeric_limits<double>::quiet_NaN();
  InitParams();

  WDL_String presetFolder(mPresetPath.Get());
  LoadDefaultPreset(*this, presetFolder.Get());
  // The first editor opens at the default preset's scale; the other mirrors follow the
  // parameters in the host's initialisation (OnParamChange with kReset).
  mGuiScale = GetParam(kGuiScale)->Value();
  ShowGuiScaleInMenu();

  InitPlugControls();
}

Quelvarin3::~Quelvarin3() {
  ForgetUpdateChecks(*this);
  // The list holds bare pointers and frees none of them by itself; true makes it delete each
  // parameter.
  mMenuParams.Empty(true);
}

void Quelvarin3::InitPlugControls() {
  mMakeGraphicsFunc = [this]() { return MakeGraphics(); };
  mLayoutFunc = [this](iplug::igraphics::IGraphics* ui) { LayoutEditorControls(ui); };
}

iplug::igraphics::IGraphics* Quelvarin3::MakeGraphics() {
  iplug::igraphics::IGraphics* ui = iplug::igraphics::MakeGraphics(
      *this, kEditorWidth, kEditorHeight, 60, static_cast<float>(mGuiScale));
  ui->SetBundleID(kBundleId);
  ui->SetSharedResourcesSubPath(kProductName);
  return ui;
}

void Quelvarin3::OnUIOpen() {
  // A new editor's controls know nothing of the current values, so every parameter is sent once,
  // already normalized as the last argument says.
  for (int i = 0; i < NParams(); ++i) {
    const IParam* param = GetParam(i);
    SendParameterValueFromDelegate(i, param->ToNormalized(param->Value()), true);
  }
  mPresetReadAheadDone = false;
  // Until this is set, OnIdle stops before its editor work.
  mUIOpen = true;
}

void Quelvarin3::OnUIClose() { mUIOpen = false; }

bool Quelvarin3::SerializeState(iplug::IByteChunk& chunk) const {
  return SerializeStateXml(*this, chunk);
}

int Quelvarin3::UnserializeState(const iplug::IByteChunk& chunk, int startPos) {
  return UnserializeStateXml(*this, mPresetLists, chunk, startPos);
}

Steinberg::tresult Quelvarin3::SetHostState(Steinberg::IBStream* state) {
  return ReadHostState(*this, state, [this](int32_t bypass) { UpdateControllerParams(bypass); });
}

void Quelvarin3::ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) {
  // Resets, meter resets and ceiling changes take the same mutex, so none of them alters the
  // engines in the middle of a block.
  std::lock_guard<std::recursive_mutex> lock(mPluginMutex);
  if (GetHost() == kHostProTools && mPendingLatency != GetLatency()) ReportLatency(mPendingLatency);

  const int nInputs = NInChansConnected();
  const int nOutputs = NOutChansConnected();
  const iplug::ITimeInfo& timeInfo = GetTimeInfo();
  mTransport.mTempo = timeInfo.mTempo;
  mTransport.mRunning = timeInfo.mTransportIsRunning;
  ProcessSamples(inputs, outputs, nFrames, nInputs, nOutputs);

  // One tick per block at most, however many periods the block spans.
  mMeterTickCounter += nFrames;
  // The remainder is kept so ticks don't drift: with a period of 1000 and blocks of 512, the
  // second block reaches 1024, ticks and leaves 24. A period of 0 gives no ticks and never reaches
  // the modulo. OnIdle clears the flag and refreshes the readouts.
  if (mMeterTickSamples > 0 && mMeterTickCounter >= mMeterTickSamples) {
    mMeterTickCounter %= mMeterTickSamples;
    mMeterTick = true;
  }
}

bool Quelvarin3::OnReset() {
  std::lock_guard<std::recursive_mutex> lock(mPluginMutex);
  const double sampleRate = GetSampleRate();
  const int blockSize = GetBlockSize();
  // A NaN rate counts as changed.
  if (sampleRate == mSampleRate && blockSize == mBlockSize) return true;
  const double previousSampleRate = mSampleRate;
  const int previousBlockSize = mBlockSize;
  mSampleRate = sampleRate;
  mBlockSize = blockSize;
  const bool built = InitDsp();
  if (!built) {
    // No memory for the new set-up: the host keeps the previous one, so the engines are built
    // for it again. Should that fail too, a NaN rate makes the next reset try once more.
    mSampleRate = previousSampleRate;
    mBlockSize = previousBlockSize;
    if (std::isnan(previousSampleRate) || !InitDsp())
      mSampleRate = std::numeric_limits<double>::quiet_NaN();
  }
  mPendingLatency = mDspLatency.Load();
  if (mPendingLatency != GetLatency()) ReportLatency(mPendingLatency);
  return built;
}

void IExtPDCHandler::ReportLatency(iplug::IPlugVST3& plug, int32_t latency) {
  // A host that never named itself gets no restart request, but reads the true latency
  // whenever it asks: a delay it does not know of would misalign its track.
  if (plug.GetHost() == kHostUninit) {
    // The qualified name calls the base version directly and so bypasses the wrapper's override.
    plug.iplug::IPlugProcessor::SetLatency(latency);
    return;
  }
  plug.SetLatency(latency);
}

std::recursive_mutex& PlugCreationMutex() {
  // Built on first use, which the language makes thread-safe. Being recursive, it lets a thread
  // that already holds it call MakePlug.
  static std::recursive_mutex mutex;
  return mutex;
}

Quelvarin3* MakePlug(const iplug::InstanceInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(PlugCreationMutex());
  return new Quelvarin3(info);
}

Steinberg::FUnknown* CreatePlugInstance(void* context) {
  iplug::InstanceInfo info;
  info.mContext = context;
  Quelvarin3* plug = MakePlug(info);
  // The object has several bases that lead to FUnknown, so the cast picks one path; the resulting
  // address may differ from plug.
  return static_cast<Steinberg::Vst::IAudioProcessor*>(plug);
}
