// The 14 host parameters, the factory presets and the menu-only "Fixed GUI Scale".

#include <iterator>

#include "plugin/Quelvarin3.h"
#include "presets/XmlPresetChunk.h"

using iplug::IParam;

namespace {

// One factory preset: measurement mode, target level (LUFS) and true-peak ceiling (dBTP).
struct FactoryPreset {
  const char* name;
  int measureMode;
  double targetLevel;
  double ceiling;
};

// The factory presets after "Init", in menu order: broadcast standards and streaming services.
const FactoryPreset kFactoryPresets[] = {
    {"EBU IL -23 LUFS -1TP", kModeEbuIL, -23.0, -1.0},
    {"EBU IL -20LUFS -1TP", kModeEbuIL, -20.0, -1.0},
    {"EBU IL -18LUFS -1TP", kModeEbuIL, -18.0, -1.0},
    {"EBU IL -16LUFS -1TP", kModeEbuIL, -16.0, -1.0},
    {"EBU IL -14LUFS -1TP", kModeEbuIL, -14.0, -1.0},
    {"EBU IL -12LUFS -1TP", kModeEbuIL, -12.0, -1.0},
    {"EBU IL -10LUFS -1TP", kModeEbuIL, -10.0, -1.0},
    {"EBU SL Max -23LUFS -1TP", kModeEbuSLMax, -23.0, -1.0},
    {"EBU SL Max -20LUFS -1TP", kModeEbuSLMax, -20.0, -1.0},
    {"EBU SL Max -14LUFS -1TP", kModeEbuSLMax, -14.0, -1.0},
    {"EBU SL Max -12LUFS -1TP", kModeEbuSLMax, -12.0, -1.0},
    {"EBU R128 IL", kModeEbuIL, -23.0, -1.0},
    {"BS1770-4 IL", kModeEbuIL, -24.0, -2.0},
    {"ATSC A/85 IL", kModeEbuIL, -24.0, -2.0},
    {"TRB-32 IL", kModeEbuIL, -24.0, -2.0},
    {"RMS IL -20dBFS -0.1TP", kModeRmsIL, -20.0, -0.1},
    {"RMS IL -14dBFS -0.1TP", kModeRmsIL, -14.0, -0.1},
    {"RMS IL -12dBFS -0.1TP", kModeRmsIL, -12.0, -0.1},
    {"RMS IL -10dBFS -0.1TP", kModeRmsIL, -10.0, -0.1},
    {"Amazon Alexa", kModeEbuIL, -14.0, -2.0},
    {"Podcast", kModeEbuIL, -15.0, -1.0},
    {"YouTube", kModeEbuIL, -14.0, -1.0},
    {"iTunes", kModeEbuIL, -16.0, -1.0},
    {"Spotify", kModeEbuIL, -14.0, -1.0},
    {"Spotify Loud", kModeEbuIL, -11.0, -2.0},
    {"Spotify Quiet", kModeEbuIL, -23.0, -1.0},
    {"Tidal", kModeEbuIL, -14.0, -1.0},
    {"Replay Gain", kModeEbuIL, -14.0, -1.0},
    {"Pandora", kModeEbuIL, -16.0, -1.0},
    {"Netflix 2017", kModeEbuIL, -21.0, -2.0},
    {"ACX Audiobook", kModeEbuIL, -18.0, -3.0},
    {"AES Streaming", kModeEbuIL, -16.0, -1.0},
    {"Dialog", kModeDialog, -24.0, -2.0},
    {"Netflix 2019", kModeDialog, -27.0, -2.0},
};

// Display texts of the measurement modes, in mode order.
const char* const kMeasureModeTexts[] = {"EBU IL", "EBU SL Max", "RMS IL", "RMS SL Max", "Dialog"};
// Items of "Fixed GUI Scale", 50% to 300% in steps of 25.
const char* const kFixedGuiScaleTexts[] = {"50%",  "75%",  "100%", "125%", "150%", "175%",
                                           "200%", "225%", "250%", "275%", "300%"};
constexpr int kNumMeasureModeTexts = static_cast<int>(std::size(kMeasureModeTexts));
constexpr int kNumFixedGuiScaleTexts = static_cast<int>(std::size(kFixedGuiScaleTexts));

void InitSwitch(IParam* param, const char* name, int defaultValue, const char* group, const char* offText,
                const char* onText, int flags = 0) {
  param->InitEnum(name, defaultValue, 2, "", flags, group);
  param->SetDisplayText(0, offText);
  param->SetDisplayText(1, onText);
}

}  // namespace

void Quelvarin3::InitParams() {
  const int cannotAutomate = IParam::kFlagCannotAutomate;
  GetParam(kGuiScale)->InitDouble("GUI Scale", mGuiScale, 0.5, 3.0, 0.01, "", cannotAutomate, "GUI");
  InitSwitch(GetParam(kTooltips), "Toggle Tooltips", mTooltips, "GUI", "Off", "On", cannotAutomate);

  IParam* measureMode = GetParam(kMeasureMode);
  measureMode->InitEnum("Measurement Mode", mMeasureMode, kNumMeasureModeTexts, "", 0, "Analyzer");
  for (int mode = 0; mode < kNumMeasureModeTexts; ++mode) measureMode->SetDisplayText(mode, kMeasureModeTexts[mode]);

  InitSwitch(GetParam(kSync), "Sync Off/On", mSync, "DAW", "off", "on");
  InitSwitch(GetParam(kMono), "Mono Off/On", mMono, "Processing", "off", "on");
  InitSwitch(GetParam(kMatchMode), "MatchMode relative/absolute", mMatchMode, "Processing", "relative", "absolute");
  GetParam(kTargetLevel)->InitDouble("Target Level", mTargetLevel, -72.0, 0.0, 0.1, "LUFS", 0, "Analyzer");
  GetParam(kCeiling)->InitDouble("TP Ceiling", mCeiling, -24.0, 0.0, 0.1, "dBTP", 0, "Processing");
  GetParam(kMatchGain)->InitDouble("Match Gain", mMatchGain, -60.0, 60.0, 0.1, "LU", 0, "Processing");
  InitSwitch(GetParam(kLimiter), "Limiter off/on", mLimiterOn, "Processing", "off", "on");
  InitSwitch(GetParam(kBypass), "Bypass off/on", mBypass, "Processing", "off", "on");
  GetParam(kResetMeter)->InitInt("Reset Meter", mResetMeter, 0, 1, "", 0, "Analyzer");
  GetParam(kGainMatch)->InitInt("Gain Match", mGainMatch, 0, 1, "", 0, "Analyzer");
  InitSwitch(GetParam(kUpdateCheck), "Online Update Check", mUpdateCheck, "GUI", "Off", "On", cannotAutomate);

  InitPresets();

  mMenuParamTagBase = kMenuParamTagBase;
  auto* fixedGuiScale = new IParam();
  fixedGuiScale->InitEnum("Fixed GUI Scale", 2, kNumFixedGuiScaleTexts, "", 0, "");
  for (int item = 0; item < kNumFixedGuiScaleTexts; ++item) fixedGuiScale->SetDisplayText(item, kFixedGuiScaleTexts[item]);
  mMenuParams.Add(fixedGuiScale);
}

int Quelvarin3::InitPresets() {
  FillPresetFromNamedParamsXml(*this, mPresetLists.mScratchPreset, "Init", {});
  MakePresetFromNamedParamsXml(*this, mPresetLists, "Init", {});
  if (mPresetLists.mAppendNewPresets) CopyPresetToSlot(*this, mPresetLists.mScratchPreset, 0);
  int made = 1;
  for (const FactoryPreset& preset : kFactoryPresets) {
    MakePresetFromNamedParamsXml(*this, mPresetLists, preset.name,
                                 {{kMeasureMode, static_cast<double>(preset.measureMode)},
                                  {kTargetLevel, preset.targetLevel},
                                  {kCeiling, preset.ceiling}});
    ++made;
  }
  return made;
}
