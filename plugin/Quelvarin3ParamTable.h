#pragma once
// The 14 host parameters' definitions, in host order. InitParams defines the plug-in's
// parameters from this table and the preset tests' plug-in defines its own from it too, so the
// two cannot drift apart.

#include <string_view>

#include "dsp/MeasureModes.h"
#include "platform/iplug/IParam.h"
#include "plugin/Quelvarin3Ids.h"

enum class EParamKind { kDouble, kEnum, kInt };

struct ParamDefinition {
  const char* mName;
  EParamKind mKind;
  double mDefault;  // the start value the constructor gives the parameter's mirror
  double mMin;      // double and int; an enum's range follows from its texts
  double mMax;
  double mStep;  // double only: the framework steps the others by 1
  const char* mLabel;
  const char* mGroup;
  int mFlags;
  int mNumTexts;  // enum only: display texts of the values 0, 1, ...
  const char* mTexts[5];
};

inline constexpr int kCannotAutomate = iplug::IParam::kFlagCannotAutomate;
inline constexpr int kMomentary = iplug::IParam::kFlagMomentary;

// One row a parameter: name, kind, default, min, max, step, label, group, flags, texts.
// clang-format off
inline constexpr ParamDefinition kParamDefinitions[kNumParams] = {
    {"GUI Scale", EParamKind::kDouble, 1.0, 0.5, 3.0, 0.01, "", "GUI", kCannotAutomate, 0, {}},
    {"Toggle Tooltips", EParamKind::kEnum, 1, 0, 1, 1, "", "GUI", kCannotAutomate,
     2, {"Off", "On"}},
    {"Measurement Mode", EParamKind::kEnum, 0, 0, 4, 1, "", "Analyzer", 0,
     5, {"EBU IL", "EBU SL Max", "RMS IL", "RMS SL Max", "Dialog"}},
    {"Sync Off/On", EParamKind::kEnum, 1, 0, 1, 1, "", "DAW", 0, 2, {"off", "on"}},
    {"Mono Off/On", EParamKind::kEnum, 0, 0, 1, 1, "", "Processing", 0, 2, {"off", "on"}},
    {"MatchMode relative/absolute", EParamKind::kEnum, 0, 0, 1, 1, "", "Processing", 0,
     2, {"relative", "absolute"}},
    {"Target Level", EParamKind::kDouble, -23.0, -72.0, 0.0, 0.1, "LUFS", "Analyzer", 0, 0, {}},
    {"TP Ceiling", EParamKind::kDouble, -1.0, -24.0, 0.0, 0.1, "dBTP", "Processing", 0, 0, {}},
    {"Match Gain", EParamKind::kDouble, 0.0, -60.0, 60.0, 0.1, "LU", "Processing", 0, 0, {}},
    {"Limiter off/on", EParamKind::kEnum, 1, 0, 1, 1, "", "Processing", 0, 2, {"off", "on"}},
    {"Bypass off/on", EParamKind::kEnum, 0, 0, 1, 1, "", "Processing", 0, 2, {"off", "on"}},
    {"Reset Meter", EParamKind::kInt, 0, 0, 1, 1, "", "Analyzer", kMomentary, 0, {}},
    {"Gain Match", EParamKind::kInt, 0, 0, 1, 1, "", "Analyzer", kMomentary, 0, {}},
    {"Online Update Check", EParamKind::kEnum, 1, 0, 1, 1, "", "GUI", kCannotAutomate,
     2, {"Off", "On"}},
};
// clang-format on

// "Measurement Mode" shows the names of the measurement modes' table, in its order.
constexpr bool MeasureModeTextsMatchTable() {
  const ParamDefinition& d = kParamDefinitions[kMeasureMode];
  if (d.mNumTexts != kNumMeasureModes || d.mMax != kNumMeasureModes - 1) return false;
  for (int32_t mode = 0; mode < kNumMeasureModes; ++mode)
    if (std::string_view(d.mTexts[mode]) != kMeasureModes[mode].mName) return false;
  return true;
}
static_assert(MeasureModeTextsMatchTable());

// Defines `param` as its table row says, with `defaultValue` as its default.
inline void InitParamFromDefinition(iplug::IParam& param, const ParamDefinition& definition,
                                    double defaultValue) {
  const ParamDefinition& d = definition;
  switch (d.mKind) {
    case EParamKind::kDouble:
      param.InitDouble(d.mName, defaultValue, d.mMin, d.mMax, d.mStep, d.mLabel, d.mFlags,
                       d.mGroup);
      break;
    case EParamKind::kEnum:
      param.InitEnum(d.mName, static_cast<int>(defaultValue), d.mNumTexts, d.mLabel, d.mFlags,
                     d.mGroup);
      for (int value = 0; value < d.mNumTexts; ++value)
        param.SetDisplayText(value, d.mTexts[value]);
      break;
    case EParamKind::kInt:
      param.InitInt(d.mName, static_cast<int>(defaultValue), static_cast<int>(d.mMin),
                    static_cast<int>(d.mMax), d.mLabel, d.mFlags, d.mGroup);
      break;
  }
}
