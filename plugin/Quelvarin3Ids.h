#pragma once
// Numbers shared by the plug-in object, the editor and the preset code: host parameter
// indices, the editor's action tags and the control tags. The measurement modes
// (EMeasureMode) belong to the signal path, dsp/SignalPath.h.

// The host parameters, in host order; the index is also the VST3 parameter ID.
enum EParams {
  kGuiScale = 0,
  kTooltips,
  kMeasureMode,
  kSync,
  kMono,
  kMatchMode,
  kTargetLevel,
  kCeiling,
  kMatchGain,
  kLimiter,
  kBypass,
  kResetMeter,
  kGainMatch,
  kUpdateCheck,
  kNumParams
};

// Editor actions, sent through OnParamChange in place of a parameter index.
enum EActionTags {
  kActionAbout = 15,
  kActionCheckForUpdate = 16,
  kActionLoadPreset = 18,
  kActionSavePreset = 19,
  kActionSaveDefaultPreset = 20,
  kActionRescanPresets = 21,
  kActionGuiScaleFromEditor = 24,
  kActionResetGuiScale = 25,
  kActionMinGuiScale = 26,
  kActionFixedGuiScale = 27
};

// Tags by which the plug-in finds editor controls.
enum ECtrlTags { kCtrlTagPluginMenu = 1, kCtrlTagPresetMenu = 3, kCtrlTagResetButton = 7 };

// Action tag of the first menu-only parameter ("Fixed GUI Scale").
constexpr int kMenuParamTagBase = 27;
