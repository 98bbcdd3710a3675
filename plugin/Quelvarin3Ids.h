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
static_assert(kMenuParamTagBase == kActionFixedGuiScale, "the menu parameter is its own action");

// Every action tag, for the check below: an action arrives where a parameter index would, so
// none may be taken for a parameter.
inline constexpr int kAllActionTags[] = {kActionAbout,
                                         kActionCheckForUpdate,
                                         kActionLoadPreset,
                                         kActionSavePreset,
                                         kActionSaveDefaultPreset,
                                         kActionRescanPresets,
                                         kActionGuiScaleFromEditor,
                                         kActionResetGuiScale,
                                         kActionMinGuiScale,
                                         kActionFixedGuiScale};
constexpr bool ActionTagsAboveParams() {
  for (int tag : kAllActionTags)
    if (tag <= kNumParams - 1) return false;
  return true;
}
static_assert(ActionTagsAboveParams(), "an action tag lies on a parameter index");
