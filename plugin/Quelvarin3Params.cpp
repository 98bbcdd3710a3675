// The 14 host parameters, the factory presets and the menu-only "Fixed GUI Scale".

#include <iterator>

#include "plugin/Quelvarin3.h"
#include "plugin/Quelvarin3ParamTable.h"
#include "presets/XmlPresetChunk.h"

using iplug::IParam;

namespace {

// One factory preset: measurement mode, target level (LUFS) and true-peak ceiling (dBTP).
struct FactoryPreset {
  const char* name;
  // Becomes the value of the kMeasureMode parameter, so it has to lie within that enum's 0 to 4.
  int measureMode;
  // Has to fit the "Target Level" range of -72 to 0. The RMS presets put their dBFS figure here
  // too: "RMS IL -20dBFS -0.1TP" holds -20.0.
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

// Items of "Fixed GUI Scale", 50% to 300% in steps of 25.
const char* const kFixedGuiScaleTexts[] = {"50%",  "75%",  "100%", "125%", "150%", "175%",
                                           "200%", "225%", "250%", "275%", "300%"};
// An item number also indexes kFixedGuiScales in Quelvarin3ParamChange.cpp, so both arrays need
// the same length and order: item 3 is "125%" here and 1.25 there.
constexpr int kNumFixedGuiScaleTexts = static_cast<int>(std::size(kFixedGuiScaleTexts));

}  // namespace

// Reads the mirrors as they stand at the call, so they must already hold their start values. The
// parameters are defined before the presets, which set them by index.
void Quelvarin3::InitParams() {
  // Each default is the start value of the parameter's mirror, in host order.
  const double defaults[kNumParams] = {
      mGuiScale,
      static_cast<double>(mTooltips),
      static_cast<double>(mMeasureMode.Load()),
      static_cast<double>(mSync.Load()),
      static_cast<double>(mMono.Load()),
      static_cast<double>(mMatchMode.Load()),
      mTargetLevel.Load(),
      mCeiling.Load(),
      mMatchGain.Load(),
      static_cast<double>(mLimiterOn.Load()),
      static_cast<double>(mBypass.Load()),
      static_cast<double>(mResetMeter.Load()),
      static_cast<double>(mGainMatch.Load()),
      static_cast<double>(mUpdateCheck),
  };
  // One index picks the parameter, its table row and its default, so `defaults` has to follow
  // EParams exactly. The row's own mDefault is not read here; the mirror's value takes its place.
  for (int paramIdx = 0; paramIdx < kNumParams; ++paramIdx)
    InitParamFromDefinition(*GetParam(paramIdx), kParamDefinitions[paramIdx], defaults[paramIdx]);

  InitPresets();

  mMenuParamTagBase = kMenuParamTagBase;
  auto* fixedGuiScale = new IParam();
  // Item 2 is "100%", matching the table's GUI scale default of 1.0. Later scale changes move the
  // item to the nearest entry: 1.1 is 0.1 from 1.0 and 0.15 from 1.25, so it stays at item 2.
  fixedGuiScale->InitEnum("Fixed GUI Scale", 2, kNumFixedGuiScaleTexts, "", 0, "");
  for (int item = 0; item < kNumFixedGuiScaleTexts; ++item)
    fixedGuiScale->SetDisplayText(item, kFixedGuiScaleTexts[item]);
  // OnParamChange finds this parameter at kActionFixedGuiScale - mMenuParamTagBase, which is 27 -
  // 27 = 0, so it must be the first entry in the list.
  mMenuParams.Add(fixedGuiScale);
}

void Quelvarin3::InitPresets() {
  // "Init" names no parameter values, unlike the factory rows below. The scratch preset must be
  // filled before the copy to slot 0 reads it.
  FillPresetFromNamedParamsXml(*this, mPresetLists.mScratchPreset, "Init", {});
  MakePresetFromNamedParamsXml(*this, mPresetLists, "Init", {});
  // In append mode slot 0 gets its "Init" from the scratch preset, in addition to the one made
  // above.
  if (mPresetLists.mAppendNewPresets) CopyPresetToSlot(*this, mPresetLists.mScratchPreset, 0);
  for (const FactoryPreset& preset : kFactoryPresets) {
    // A row sets just these three parameters: "Podcast" passes kModeEbuIL, -15.0 and -1.0. The
    // mode is cast because every value in the list travels as a double.
    MakePresetFromNamedParamsXml(*this, mPresetLists, preset.name,
                                 {{kMeasureMode, static_cast<double>(preset.measureMode)},
                                  {kTargetLevel, preset.targetLevel},
                                  {kCeiling, preset.ceiling}});
  }
}
