// Parameter changes and the editor's actions: the source filter, the mirrors, the actions that
// need more than a copy, and the latency step that ends every handled change.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/igraphics/IGraphics.h"
#include "platform/os/Utf8Text.h"
#include "plugin/GainMatch.h"
#include "plugin/HostTable.h"
#include "plugin/Quelvarin3.h"
#include "ui/IBPresetMenuKM.h"
#include "ui/IControlsKM.h"

using iplug::EParamSource;
using iplug::IParam;

namespace {

constexpr const char* kPresetLoadCaption = "Load preset";
constexpr const char* kPresetSaveCaption = "Save preset";
constexpr const char* kDefaultPresetSaveCaption = "Save as default";
// A failed save leaves the file it would have replaced as it was.
constexpr const char* kSaveFailedKeptNote = "A file saved there before is kept as it was.";

// "Fixed GUI Scale" item -> "GUI Scale"; items 0 and 10 are the parameter's minimum and maximum.
constexpr double kFixedGuiScales[] = {0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 2.75, 3.0};
constexpr int kNumFixedGuiScales =
    static_cast<int>(sizeof(kFixedGuiScales) / sizeof(kFixedGuiScales[0]));

// Hosts that must learn a latency change from the change itself, not from a later idle tick.
bool ReportsLatencyAtOnce(int host) {
  switch (host) {
    // One that never named itself is asked for no restart (ReportLatency), so it reads the latency
    // whenever it likes, from its set-up on: it must be the true one at every moment.
    case kHostUninit:
    case kHostFLStudio:
    case kHostLogicPro:
    case kHostGarageband:
    case kHostStudioOne:
    case kHostWaveform:
    case kHostSadie: return true;
    default: return false;
  }
}

// An exact comparison in which NaN counts as different.
bool Differs(double a, double b) { return !(a == b); }

}  // namespace

void PresetNameFromPath(const char* path, char* name, size_t nameSize) {
  if (!name || nameSize == 0) return;
  name[0] = '\0';
  if (!path) return;
  const char* slash = std::strrchr(path, '/');
  const char* start = slash ? slash + 1 : path;
  const char* dot = std::strrchr(start, '.');
  size_t length = dot && dot > start ? static_cast<size_t>(dot - start) : std::strlen(start);
  // A long name is cut between characters.
  length = iplug::Utf8CutLength(std::string_view(start, length),
                                std::min(nameSize - 1, static_cast<size_t>(1023)));
  std::memcpy(name, start, length);
  name[length] = '\0';
}

void Quelvarin3::OnParamChange(int paramIdx, EParamSource source, int /*sampleOffset*/) {
  switch (source) {
    case iplug::kReset:
    case iplug::kPresetRecall:
    case iplug::kUI: break;
    case iplug::kHost: {
      // The host may change only the automatable host parameters.
      IParam* param = paramIdx >= 0 && paramIdx < kNumParams ? GetParam(paramIdx) : nullptr;
      if (!param || !param->GetCanAutomate()) return;
      break;
    }
    default: return;
  }
  const bool onAudioThread = source == iplug::kHost;
  IParam* param = paramIdx >= 0 && paramIdx < kNumParams ? GetParam(paramIdx) : nullptr;
  const double value = param ? param->Value() : 0.0;
  const int32_t intValue = static_cast<int32_t>(value);

  switch (paramIdx) {
    case kGuiScale:
      if (Differs(value, mGuiScale)) {
        mGuiScale = value;
        mGuiResizePending = true;
        ShowGuiScaleInMenu();
      }
      break;
    case kTooltips:
      if (intValue != mTooltips) {
        mTooltips = intValue;
        if (iplug::igraphics::IGraphics* ui = GetUI()) ui->EnableTooltips(intValue > 0);
      }
      break;
    case kMeasureMode:
      if (intValue != mMeasureMode) {
        mMeasureMode = intValue;
        ResetMetersLocked();
        if (onAudioThread) {
          mEditorRefreshPending = true;
        } else {
          UpdateMeterReadouts();
          UpdateModeLabels();
        }
      }
      break;
    case kSync: mSync = intValue; break;
    case kMono: mMono = intValue; break;
    case kMatchMode: mMatchMode = intValue; break;
    case kTargetLevel: mTargetLevel = value; break;
    case kCeiling:
      if (Differs(value, mCeiling)) {
        mCeiling = value;
        std::lock_guard<std::recursive_mutex> lock(mPluginMutex);
        ApplyCeiling();
      }
      break;
    case kMatchGain: mMatchGain = value; break;
    case kLimiter: mLimiterOn = intValue; break;
    case kBypass: mBypass = intValue; break;
    case kResetMeter:
      if (intValue != mResetMeter) {
        mResetMeter = intValue;
        if (intValue == 1) {
          ResetMetersLocked();
          if (onAudioThread) {
            mEditorRefreshPending = true;
            mResetButtonTestPending = true;
          } else {
            UpdateMeterReadouts();
            ResetButtonTest();
          }
        }
      }
      break;
    case kGainMatch:
      if (intValue != mGainMatch) {
        mGainMatch = intValue;
        if (intValue == 1) GainMatch(onAudioThread);
      }
      break;
    case kUpdateCheck: mUpdateCheck = intValue; break;
    case kActionAbout:
      if (GetUI() && !mAboutRequested) mAboutRequested = true;
      break;
    case kActionCheckForUpdate:
      if (GetUI() && !mUpdateCheckRequested) mUpdateCheckRequested = true;
      break;
    case kActionLoadPreset:
    case kActionSavePreset:
      // The path is the one the editor's preset menu control chose; without an editor there is
      // no such control and nothing to load or save.
      if (iplug::igraphics::IGraphics* ui = GetUI()) {
        const auto* menu = dynamic_cast<const iplug::igraphics::IBPresetMenuKM*>(
            ui->GetControlWithTag(kCtrlTagPresetMenu));
        if (menu) {
          const std::string path = menu->GetFilePath();
          if (paramIdx == kActionLoadPreset) {
            if (!path.empty() && !LoadPresetFile(path.c_str()))
              ui->ShowMessageBox(
                  ("The preset file could not be loaded; nothing was changed.\n" + path).c_str(),
                  kPresetLoadCaption, iplug::kMB_OK);
          } else if (!path.empty() && !SavePresetFile(path.c_str())) {
            ui->ShowMessageBox(("The preset file could not be written. " +
                                std::string(kSaveFailedKeptNote) + "\n" + path)
                                   .c_str(),
                               kPresetSaveCaption, iplug::kMB_OK);
          }
        }
      }
      break;
    case kActionSaveDefaultPreset:
      if (iplug::igraphics::IGraphics* ui = GetUI()) {
        WDL_String folder(mPresetPath.Get());
        if (!SaveDefaultPreset(*this, folder.Get()))
          ui->ShowMessageBox(
              ("The default preset could not be written. " + std::string(kSaveFailedKeptNote) +
               "\n" + DefaultPresetPath(folder.Get()))
                  .c_str(),
              kDefaultPresetSaveCaption, iplug::kMB_OK);
      }
      break;
    case kActionRescanPresets:
      if (GetUI()) RescanUserPresets(*this, *this, mPresetLists, mDataPath.Get());
      break;
    case kActionGuiScaleFromEditor:
      // The editor has this scale already: no resize.
      if (iplug::igraphics::IGraphics* ui = GetUI()) {
        // The editor was made at the single-precision mirror: that one is no change (no
        // host edit at every opening of an editor at 1.1, say).
        if (static_cast<float>(mGuiScale) == ui->GetDrawScale()) break;
        mGuiScale = ui->GetDrawScale();
        SetParamFromDelegate(kGuiScale, mGuiScale);
        ShowGuiScaleInMenu();
      }
      break;
    case kActionResetGuiScale: SetGuiScaleFromMenu(GetParam(kGuiScale)->GetDefault()); break;
    case kActionMinGuiScale: SetGuiScaleFromMenu(GetParam(kGuiScale)->GetMin()); break;
    case kActionFixedGuiScale: {
      IParam* fixed = mMenuParams.Get(kActionFixedGuiScale - mMenuParamTagBase);
      int item = fixed ? fixed->Int() : -1;
      double scale = item >= 0 && item < kNumFixedGuiScales ? kFixedGuiScales[item]
                                                            : GetParam(kGuiScale)->GetDefault();
      SetGuiScaleFromMenu(scale);
      break;
    }
    default: break;
  }
  LatencyStep();
}

bool Quelvarin3::LoadPresetFile(const char* path) {
  if (!path || !path[0]) return false;
  WDL_String discardedName;
  // One reading: the file applies as a whole or not at all.
  return LoadPresetXmlFile(*this, path, discardedName, EPresetLoadMode::kApply);
}

bool Quelvarin3::SavePresetFile(const char* path) {
  if (!path || !path[0]) return false;
  char name[1024];
  PresetNameFromPath(path, name, sizeof(name));
  return WritePresetXmlFile(*this, path, name);
}

void Quelvarin3::SetGuiScaleFromMenu(double scale) {
  mGuiScale = scale;
  SetParamFromDelegate(kGuiScale, scale);
  mGuiResizePending = true;
  ShowGuiScaleInMenu();
}

void Quelvarin3::ShowGuiScaleInMenu() {
  IParam* fixed = mMenuParams.Get(kActionFixedGuiScale - mMenuParamTagBase);
  if (!fixed) return;
  int nearest = 0;
  for (int item = 1; item < kNumFixedGuiScales; ++item)
    if (std::abs(kFixedGuiScales[item] - mGuiScale) <
        std::abs(kFixedGuiScales[nearest] - mGuiScale))
      nearest = item;
  fixed->Set(nearest);
}

void Quelvarin3::SetParamFromDelegate(int paramIdx, double value) {
  IParam* param = GetParam(paramIdx);
  if (!param || value == param->Value()) return;
  // ToNormalized rounds to the step when stepped, clamps to the range and then to 0..1.
  SetParameterValue(paramIdx, param->ToNormalized(value), false);
  SendParameterValueFromDelegate(paramIdx, value, false);
}

void Quelvarin3::ResetMetersLocked() {
  std::lock_guard<std::recursive_mutex> lock(mPluginMutex);
  ResetAllMeters();
}

void Quelvarin3::GainMatch(bool onAudioThread) {
  double newGain = 0.0;
  if (!ComputeMatchGain(mMeasureMode, ReadMeterReadings(), mTargetLevel, mMatchGain, mMatchMode,
                        &newGain))
    return;
  if (onAudioThread) {
    // The parameter and its report to the host wait for the main thread (OnIdle).
    const IParam* matchGain = GetParam(kMatchGain);
    mMatchGain = std::clamp(newGain, matchGain->GetMin(), matchGain->GetMax());
    mMatchGainPending = true;
    ResetMetersLocked();
    mEditorRefreshPending = true;
  } else {
    SetParamFromDelegate(kMatchGain, newGain);
    mMatchGain = GetParam(kMatchGain)->Value();
    ResetMetersLocked();
    UpdateMeterReadouts();
  }
}

void Quelvarin3::ResetButtonTest() {
  // A Shift+click on the Reset button also returns "Match Gain" to 0; the button keeps the
  // press's modifiers while the press is handled.
  iplug::igraphics::IGraphics* ui = GetUI();
  if (!ui) return;
  const auto* button = dynamic_cast<const iplug::igraphics::IBPushControlKM*>(
      ui->GetControlWithTag(kCtrlTagResetButton));
  if (!button || !button->mMouseMod.L || !button->mMouseMod.S) return;
  SetParamFromDelegate(kMatchGain, 0.0);
  mMatchGain = GetParam(kMatchGain)->Value();
}

void Quelvarin3::LatencyStep() {
  // No lock: the limiter keeps its delay in one relaxed word, which a ceiling change or an
  // engine reset on the other thread rewrites.
  mDspLatency = GetDspLatency();
  mPendingLatency = mDspLatency.Load();
  if (ReportsLatencyAtOnce(GetHost()) && mPendingLatency != GetLatency())
    ReportLatency(mPendingLatency);
}
