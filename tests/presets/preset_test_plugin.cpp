/*
 * Builds a plug-in object from the shared parameter table and works out what the preset code
 * should produce for it. The constructor wires the tables into the preset lists and the state
 * reader, and InitPresets and OpenEditor add factory presets and a window when a test asks for
 * them. ExpectedDocument prints the reference document from the same table the writers are tested
 * against. UserPresetContents and ExpectedUserPresets turn the list after a rescan and the list it
 * should be into the same comparable form, so a test can compare the two vectors directly.
 */
#include "tests/presets/preset_test_plugin.h"

#include <cstdio>

#include "platform/igraphics/IGraphicsLinux.h"
#include "plugin/Quelvarin3Identity.h"
#include "plugin/Quelvarin3ParamTable.h"

namespace presets_test {

namespace {

// A free function rather than a member, because its result initialises a base class, when no
// member of the plug-in exists yet. The single preset it asks for is slot 0, which InitPresets
// fills and the tests name and read.
iplug::Config MakeConfig() {
  iplug::Config config;
  config.nParams = kNumParams;
  config.nPresets = 1;
  config.channelIOStr = "1-1 2-2";
  config.pluginName = kProductName;
  config.productName = kProductName;
  config.mfrName = kMakerName;
  config.vendorVersion = kProductVendorVersion;
  config.plugHasUI = true;
  return config;
}

}  // namespace

PresetTestPlugin::PresetTestPlugin() : iplug::IPlugAPIBase(MakeConfig()) {
  // Every parameter starts at its table default, so a fresh plug-in's Values() equals
  // DefaultValues(); tests of refused documents rely on that.
  for (int paramIdx = 0; paramIdx < kNumParams; ++paramIdx)
    InitParamFromDefinition(*GetParam(paramIdx), kParamDefinitions[paramIdx],
                            kParamDefinitions[paramIdx].mDefault);

  mPresetLists.mAppendNewPresets = true;
  mPresetLists.mStateFilterTable = PresetParamTable;
  mParamTable = PresetParamTable;
  mParamTableEnabled = true;
  mAltPluginNames = AltPluginNames;
  mAltPluginNamesEnabled = true;
}

// Closing here, while the derived object is still whole, means that whatever the closing editor
// calls back still finds the members.
PresetTestPlugin::~PresetTestPlugin() { CloseWindow(); }

void PresetTestPlugin::InitPresets() {
  FillPresetFromNamedParamsXml(*this, mPresetLists.mScratchPreset, "Init", {});
  MakePresetFromNamedParamsXml(*this, mPresetLists, "Init", {});
  // In append mode the made presets go to the list, so slot 0 has to be filled separately from the
  // scratch preset built first.
  if (mPresetLists.mAppendNewPresets) CopyPresetToSlot(*this, mPresetLists.mScratchPreset, 0);
  MakePresetFromNamedParamsXml(*this, mPresetLists, "EBU IL -23 LUFS -1TP",
                               {{kMeasureMode, 0}, {kTargetLevel, -23.0}, {kCeiling, -1.0}});
  MakePresetFromNamedParamsXml(*this, mPresetLists, "RMS IL -20dBFS -0.1TP",
                               {{kMeasureMode, 2}, {kTargetLevel, -20.0}, {kCeiling, -0.1}});
  MakePresetFromNamedParamsXml(*this, mPresetLists, "Netflix 2019",
                               {{kMeasureMode, 4}, {kTargetLevel, -27.0}, {kCeiling, -2.0}});
}

void PresetTestPlugin::OpenEditor() {
  // The lambda keeps a bare pointer to this object, so it must not be called after the plug-in is
  // gone.
  mMakeGraphicsFunc = [this] { return new iplug::igraphics::IGraphicsLinux(*this, 624, 500); };
  OpenWindow(nullptr);
}

std::vector<double> PresetTestPlugin::Values() const {
  std::vector<double> values;
  for (int i = 0; i < NParams(); ++i) values.push_back(Value(i));
  return values;
}

std::vector<double> DefaultValues() {
  std::vector<double> values;
  for (const ParamDefinition& definition : kParamDefinitions) values.push_back(definition.mDefault);
  return values;
}

std::string ExpectedDocument(const char* quotedPresetName, const double* values) {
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
    // Six decimals whatever the value: -23 becomes -23.000000. Tests that search for a value in
    // the text must spell it the same way.
    std::snprintf(value, sizeof(value), "%f",
                  values ? values[i] : defaults[static_cast<size_t>(i)]);
    text += std::string("            <Param name=\"") + kParamDefinitions[i].mName + "\" val=\"" +
            value + "\" />\n";
  }
  text += "        </Parameter>\n    </Preset>\n</PresetXMLTree>\n";
  return text;
}

std::ostream& operator<<(std::ostream& out, const PresetContent& content) {
  // The document behind the block's 32 header bytes.
  return out << "\"" << content.name << "\" "
             << (content.chunk.size() > 32 ? content.chunk.substr(32)
                                           : "chunk of " + std::to_string(content.chunk.size()));
}

std::vector<PresetContent> UserPresetContents(const PresetTestPlugin& plugin) {
  std::vector<PresetContent> contents;
  // Bytes are copied by count, not as a C string, so zero bytes in the chunk's header stay in the
  // comparison.
  for (int i = 0; i < plugin.mPresetLists.mUserPresets.GetSize(); ++i) {
    const iplug::IPreset& preset = *plugin.mPresetLists.mUserPresets.Get(i);
    contents.push_back(
        {preset.mName, std::string(reinterpret_cast<const char*>(preset.mChunk.GetData()),
                                   static_cast<size_t>(preset.mChunk.Size()))});
  }
  return contents;
}

std::vector<PresetContent> ExpectedUserPresets(PresetTestPlugin& plugin,
                                               const std::vector<std::string>& paths) {
  std::vector<PresetContent> contents;
  for (const std::string& path : paths) {
    WDL_String name;
    // A refused file leaves no gap and no placeholder: three paths with the second refused give
    // two entries. The result follows the order of the paths, which is not sorted here.
    if (!plugin.LoadPresetXmlFile(plugin, path.c_str(), name, EPresetLoadMode::kValidateOnly))
      continue;
    // A new preset for each file, so nothing of one file's name or chunk can carry over into the
    // next.
    iplug::IPreset preset;
    MakePresetFromXmlFile(plugin, plugin, &preset, path.c_str(),
                          plugin.mPresetLists.mStateFilterEnabled);
    contents.push_back(
        {preset.mName, std::string(reinterpret_cast<const char*>(preset.mChunk.GetData()),
                                   static_cast<size_t>(preset.mChunk.Size()))});
  }
  return contents;
}

}  // namespace presets_test
