/*
 * Builds the plugin the preset tests run against, and the XML document those tests expect from it.
 * The constructor registers the parameters and connects the parameter and alternate-name tables.
 * Factory presets come only from a separate InitPresets call, so a plugin that was merely
 * constructed still has an empty slot. ExpectedDocument does not ask the plugin for anything: it
 * uses its own name list and DefaultValues. A changed parameter name, default or position
 * therefore has to be changed in the constructor and in both of these.
 */
#include "PresetTestPlugin.h"

#include <cstdio>

#include "platform/igraphics/IGraphics.h"

namespace presets_test {

namespace {

iplug::Config MakeConfig() {
  iplug::Config config;
  config.nParams = kNumParams;
  // With a single slot, index 0 is the only valid one; the slot tests use index 1 as their
  // out-of-range case.
  config.nPresets = 1;
  config.channelIOStr = "1-1 2-2";
  config.pluginName = "Quelvarin3";
  config.productName = "Quelvarin3";
  config.mfrName = "Kelmorvast";
  // The major version sits in the upper 16 bits, then one byte each for minor and patch: 0x0003,
  // 0x00 and 0x1B give the v3.0.27 that ExpectedDocument writes.
  config.vendorVersion = 0x0003001B;
  config.plugHasUI = true;
  return config;
}

// The number of enum values comes from the list, and value i shows texts[i]. The default is an
// index into the same list: for the measurement mode, 0 shows "EBU IL" and 4 shows "Dialog".
void InitEnumWithTexts(iplug::IParam& param, const char* name, int defaultValue, std::vector<const char*> texts,
                       int flags, const char* group) {
  param.InitEnum(name, defaultValue, static_cast<int>(texts.size()), "", flags, group);
  for (size_t i = 0; i < texts.size(); ++i) param.SetDisplayText(static_cast<double>(i), texts[i]);
}

}  // namespace

PresetTestPlugin::PresetTestPlugin() : iplug::IPlugAPIBase(MakeConfig()) {
  using iplug::IParam;
  GetParam(kGuiScale)->InitDouble("GUI Scale", 1.0, 0.5, 3.0, 0.01, "", IParam::kFlagCannotAutomate, "GUI");
  InitEnumWithTexts(*GetParam(kTooltips), "Toggle Tooltips", 1, {"Off", "On"}, IParam::kFlagCannotAutomate, "GUI");
  InitEnumWithTexts(*GetParam(kMeasureMode), "Measurement Mode", 0,
                    {"EBU IL", "EBU SL Max", "RMS IL", "RMS SL Max", "Dialog"}, 0, "Analyzer");
  InitEnumWithTexts(*GetParam(kSync), "Sync Off/On", 1, {"off", "on"}, 0, "DAW");
  InitEnumWithTexts(*GetParam(kMono), "Mono Off/On", 0, {"off", "on"}, 0, "Processing");
  InitEnumWithTexts(*GetParam(kMatchMode), "MatchMode relative/absolute", 0, {"relative", "absolute"}, 0,
                    "Processing");
  GetParam(kTargetLevel)->InitDouble("Target Level", -23.0, -72.0, 0.0, 0.1, "LUFS", 0, "Analyzer");
  GetParam(kCeiling)->InitDouble("TP Ceiling", -1.0, -24.0, 0.0, 0.1, "dBTP", 0, "Processing");
  GetParam(kMatchGain)->InitDouble("Match Gain", 0.0, -60.0, 60.0, 0.1, "LU", 0, "Processing");
  InitEnumWithTexts(*GetParam(kLimiter), "Limiter off/on", 1, {"off", "on"}, 0, "Processing");
  InitEnumWithTexts(*GetParam(kBypass), "Bypass off/on", 0, {"off", "on"}, 0, "Processing");
  GetParam(kResetMeter)->InitInt("Reset Meter", 0, 0, 1, "", 0, "Analyzer");
  GetParam(kGainMatch)->InitInt("Gain Match", 0, 0, 1, "", 0, "Analyzer");
  InitEnumWithTexts(*GetParam(kUpdateCheck), "Online Update Check", 1, {"Off", "On"}, IParam::kFlagCannotAutomate,
                    "GUI");

  // While appending is on, new presets go to the factory list instead of the slot. The filter
  // table is only connected here; a test that wants filtering must also set mStateFilterEnabled.
  mPresetLists.mAppendNewPresets = true;
  mPresetLists.mStateFilterTable = PresetParamTable;
  mParamTable = PresetParamTable;
  mParamTableEnabled = true;
  mAltPluginNames = AltPluginNames;
  mAltPluginNamesEnabled = true;
}

// The window is closed here, while the members of this class still exist.
PresetTestPlugin::~PresetTestPlugin() { CloseWindow(); }

void PresetTestPlugin::InitPresets() {
  FillPresetFromNamedParamsXml(*this, mPresetLists.mScratchPreset, "Init", {});
  MakePresetFromNamedParamsXml(*this, mPresetLists, "Init", {});
  // Appending leaves the slot untouched, so it gets its "Init" from the scratch preset. Without
  // appending, the call above has already filled the slot.
  if (mPresetLists.mAppendNewPresets) CopyPresetToSlot(*this, mPresetLists.mScratchPreset, 0);
  MakePresetFromNamedParamsXml(*this, mPresetLists, "EBU IL -23 LUFS -1TP",
                               {{kMeasureMode, 0}, {kTargetLevel, -23.0}, {kCeiling, -1.0}});
  MakePresetFromNamedParamsXml(*this, mPresetLists, "RMS IL -20dBFS -0.1TP",
                               {{kMeasureMode, 2}, {kTargetLevel, -20.0}, {kCeiling, -0.1}});
  MakePresetFromNamedParamsXml(*this, mPresetLists, "Netflix 2019",
                               {{kMeasureMode, 4}, {kTargetLevel, -27.0}, {kCeiling, -2.0}});
}

void PresetTestPlugin::OpenEditor() {
  mMakeGraphicsFunc = [] { return new iplug::igraphics::IGraphics(); };
  OpenWindow(nullptr);
}

std::vector<double> PresetTestPlugin::Values() const {
  std::vector<double> values;
  for (int i = 0; i < NParams(); ++i) values.push_back(Value(i));
  return values;
}

// Listed in parameter order, so tests can index the result with the parameter enum.
std::vector<double> DefaultValues() {
  return {1.0, 1.0, 0.0, 1.0, 0.0, 0.0, -23.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
}

// The caller passes the preset name with its quotes. A null values pointer selects the defaults;
// otherwise it must point to kNumParams values.
std::string ExpectedDocument(const char* quotedPresetName, const double* values) {
  static const char* const kNames[kNumParams] = {
      "GUI Scale",    "Toggle Tooltips", "Measurement Mode", "Sync Off/On",   "Mono Off/On",
      "MatchMode relative/absolute",     "Target Level",     "TP Ceiling",    "Match Gain",
      "Limiter off/on", "Bypass off/on", "Reset Meter",      "Gain Match",    "Online Update Check"};
  const std::vector<double> defaults = DefaultValues();
  std::string text =
      "<?xml version=\"1.0\" ?>\n"
      "<PresetXMLTree version=\"1\">\n"
      "    <PluginVendor>Kelmorvast</PluginVendor>\n"
      "    <PluginName>Quelvarin3</PluginName>\n"
      "    <PluginVersion>v3.0.27</PluginVersion>\n";
  text += std::string("    <Preset name=") + quotedPresetName + ">\n";
  text += "        <Parameter>\n";
  for (int i = 0; i < kNumParams; ++i) {
    char value[64];
    // %f gives six decimals, so -23.0 becomes "-23.000000".
    std::snprintf(value, sizeof(value), "%f", values ? values[i] : defaults[static_cast<size_t>(i)]);
    text += std::string("            <Param name=\"") + kNames[i] + "\" val=\"" + value + "\" />\n";
  }
  text += "        </Parameter>\n    </Preset>\n</PresetXMLTree>\n";
  return text;
}

}  // namespace presets_test
