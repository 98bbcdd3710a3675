#include "presets/IXMLPreset.h"

#include <cstring>
#include <string>

#include "platform/os/AtomicFile.h"
#include "presets/XmlDocument.h"

using namespace presets_detail;

// kind 2: written as an integer, 4: a real value.
const PresetParamEntry PresetParamTable[] = {
    {"kMeasureMode", 2, 2, "%d"},
    {"kTargetLevel", 6, 4, "%.1lf"},
    {"kCeiling", 7, 4, "%.1lf"},
    {nullptr, kPresetTableEnd, 0, nullptr},
};

// The plug-in's earlier edition, whose preset files load unchanged.
const char* const AltPluginNames[] = {"Quelvarin2", nullptr};

namespace {

constexpr const char* kDefaultPresetFile = "default";
constexpr const char* kPresetFileExtension = ".kzs";
constexpr const char* kDefaultPresetName = "Init";

}  // namespace

std::string DefaultPresetPath(const char* folder) {
  return std::string(folder ? folder : "") + "/" + kDefaultPresetFile + kPresetFileExtension;
}

bool PresetTableContains(const PresetParamEntry* table, const iplug::IPluginBase& plugin,
                         int paramIdx) {
  if (!table) return false;
  if (table[0].paramIdx == kPresetTableAllFiltered) {
    const iplug::IParam* param = plugin.GetParam(paramIdx);
    return param && param->mInPresetFilter;
  }
  for (const PresetParamEntry* row = table; row->paramIdx != kPresetTableEnd; ++row)
    if (row->paramIdx == paramIdx) return true;
  return false;
}

void GetPresetVersionText(const iplug::IPluginBase& plugin, WDL_String& text) {
  const int version = plugin.GetPluginVersion(false);
  text.SetFormatted(iplug::MAX_PLUGIN_NAME_LEN, "v%d.%d.%d", version >> 16, (version >> 8) & 0xFF,
                    version & 0xFF);
}

bool IXMLPreset::WritePresetXmlFile(const iplug::IPluginBase& plugin, const char* path,
                                    const char* presetName) const {
  if (!path) return false;
  WDL_String version;
  if (mVersionOverride.GetLength() > 0)
    version.Set(mVersionOverride.Get());
  else
    GetPresetVersionText(plugin, version);
  const char* pluginName =
      mNameOverride.GetLength() > 0 ? mNameOverride.Get() : plugin.GetPluginName();

  TiXmlDocument doc;
  BuildPresetDocument(doc, plugin, pluginName, version.Get(), presetName, nullptr);
  // The text TiXmlDocument::SaveFile prints, written whole or not at all: a save that fails
  // (a full disk, the file size limit) keeps the file it would have replaced.
  TiXmlPrinter printer;
  doc.Accept(&printer);
  return iplug::WriteFileAtomically(path, std::string_view(printer.CStr(), printer.Size()));
}

bool IXMLPreset::LoadPresetXmlFile(iplug::IPluginBase& plugin, const char* path,
                                   WDL_String& outName, EPresetLoadMode mode) const {
  outName.Set("");
  if (mode != EPresetLoadMode::kValidateOnly && mParamTableEnabled) {
    for (int i = 0; i < plugin.NParams(); ++i)
      if (PresetTableContains(mParamTable, plugin, i))
        ApplyParamValue(*plugin.GetParam(i), plugin.GetParam(i)->GetDefault());
  }

  TiXmlDocument doc;
  if (!LoadXmlFile(doc, path)) return false;
  WDL_String presetName;
  TiXmlElement* element = nullptr;
  bool presetPassed = false;
  const bool passed =
      CheckPresetDocument(doc, plugin, mAltPluginNamesEnabled ? mAltPluginNames : nullptr,
                          presetName, element, presetPassed);
  if (presetPassed) outName.Set(presetName.Get());
  if (!passed) return false;

  for (; element; element = element->NextSiblingElement()) {
    int paramIdx = -1;
    double value = 0.0;
    const ParamStep step = ReadParamElement(*element, plugin, paramIdx, value);
    if (step == ParamStep::kFail) return false;
    if (step == ParamStep::kSkip) continue;
    iplug::IParam& param = *plugin.GetParam(paramIdx);
    if (mode == EPresetLoadMode::kDefaultLoad) {
      if (!param.mSkipDefaultLoad) ApplyParamValue(param, value);
    } else if (mode == EPresetLoadMode::kApply) {
      ApplyParamValue(param, value);
    }
  }

  switch (mode) {
    case EPresetLoadMode::kDefaultLoad: plugin.ModifyCurrentPreset(presetName.Get()); return true;
    case EPresetLoadMode::kValidateOnly: return true;
    case EPresetLoadMode::kApply:
      // Store, restore (OnParamChange for every parameter), name the slot, tell the host.
      plugin.ModifyCurrentPreset(presetName.Get());
      plugin.RestorePreset(plugin.GetCurrentPresetIdx());
      plugin.ModifyCurrentPreset(presetName.Get());
      plugin.InformHostOfPresetChange();
      return true;
  }
  return false;
}

bool IXMLPreset::ReadPresetXmlValues(const iplug::IPluginBase& plugin, const char* path,
                                     double* values, WDL_String& outName, bool filter) const {
  outName.Set("");
  if (!values) return false;
  TiXmlDocument doc;
  if (!LoadXmlFile(doc, path)) return false;
  return ReadDocumentValues(plugin, doc, values, outName, filter);
}

bool IXMLPreset::ReadPresetXmlBytesValues(const iplug::IPluginBase& plugin, std::string& fileBytes,
                                          double* values, WDL_String& outName, bool filter) const {
  outName.Set("");
  if (!values) return false;
  TiXmlDocument doc;
  if (!ParseXmlFileBytes(doc, fileBytes)) return false;
  return ReadDocumentValues(plugin, doc, values, outName, filter);
}

bool IXMLPreset::ReadDocumentValues(const iplug::IPluginBase& plugin, TiXmlDocument& doc,
                                    double* values, WDL_String& outName, bool filter) const {
  if (mParamTableEnabled) {
    for (int i = 0; i < plugin.NParams(); ++i)
      if (PresetTableContains(mParamTable, plugin, i)) values[i] = plugin.GetParam(i)->GetDefault();
  }
  WDL_String presetName;
  TiXmlElement* element = nullptr;
  bool presetPassed = false;
  const bool passed =
      CheckPresetDocument(doc, plugin, mAltPluginNamesEnabled ? mAltPluginNames : nullptr,
                          presetName, element, presetPassed);
  if (presetPassed) outName.Set(presetName.Get());
  if (!passed) return false;

  const bool tableOnly = filter && mParamTableEnabled;
  for (; element; element = element->NextSiblingElement()) {
    int paramIdx = -1;
    double value = 0.0;
    const ParamStep step = ReadParamElement(*element, plugin, paramIdx, value);
    if (step == ParamStep::kFail) return false;
    if (step == ParamStep::kSkip) continue;
    if (tableOnly && !PresetTableContains(mParamTable, plugin, paramIdx)) continue;
    values[paramIdx] = value;
  }
  return true;
}

bool IXMLPreset::SaveDefaultPreset(const iplug::IPluginBase& plugin, const char* folder) const {
  return WritePresetXmlFile(plugin, DefaultPresetPath(folder).c_str(), kDefaultPresetName);
}

bool IXMLPreset::LoadDefaultPreset(iplug::IPluginBase& plugin, const char* folder) const {
  WDL_String presetName;
  return LoadPresetXmlFile(plugin, DefaultPresetPath(folder).c_str(), presetName,
                           EPresetLoadMode::kDefaultLoad);
}

bool IXMLParameters::ParamValuesToXmlChunk(const iplug::IPluginBase& plugin, const double* values,
                                           iplug::IByteChunk& chunk, const char* presetName) {
  WDL_String version;
  GetPresetVersionText(plugin, version);
  TiXmlDocument doc;
  BuildPresetDocument(doc, plugin, plugin.GetPluginName(), version.Get(), presetName, values);
  TiXmlPrinter printer;
  doc.Accept(&printer);
  const size_t length = printer.Size();
  if (length == 0 || length > static_cast<size_t>(INT32_MAX - 4)) return false;
  const int32_t textLength = static_cast<int32_t>(length);
  chunk.Put(&textLength);
  chunk.PutBytes(printer.CStr(), textLength);
  return true;
}

bool IXMLParameters::StateParamsToXml(const iplug::IPluginBase& plugin, iplug::IByteChunk& chunk) {
  return ParamValuesToXmlChunk(plugin, nullptr, chunk, plugin.GetPresetName(0));
}

int IXMLParameters::StateXmlToParams(iplug::IPluginBase& plugin, const iplug::IByteChunk& chunk,
                                     int pos, bool filterEnabled,
                                     const PresetParamEntry* filterTable) {
  if (pos < 0 || static_cast<int64_t>(pos) + 4 > chunk.Size()) return 0;
  int32_t textLength = 0;
  chunk.Get(&textLength, pos);
  const int64_t end = static_cast<int64_t>(pos) + 4 + textLength;

  std::string text;
  if (textLength >= 1 && end <= chunk.Size()) {
    const char* bytes = reinterpret_cast<const char*>(chunk.GetData()) + pos + 4;
    text.assign(bytes, strnlen(bytes, static_cast<size_t>(textLength)));
  }
  // TinyXML steps over a UTF-8 sequence by its lead byte's length, so a lead byte among the last
  // bytes carries it past the terminator; the zeros behind it stop it there.
  text.append(kParserTailPadding, '\0');
  if (XmlNestingDepth(text.c_str(), TIXML_ENCODING_UNKNOWN) > kMaxXmlNesting) return 0;
  TiXmlDocument doc;
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
  if (doc.Error()) return 0;

  WDL_String presetName;
  TiXmlElement* element = nullptr;
  bool presetPassed = false;
  const bool passed = CheckPresetDocument(doc, plugin, nullptr, presetName, element, presetPassed);
  if (presetPassed && plugin.NPresets() > 0) plugin.GetPreset(0)->SetName(presetName.Get());
  if (!passed) return 0;

  for (; element; element = element->NextSiblingElement()) {
    int paramIdx = -1;
    double value = 0.0;
    const ParamStep step = ReadParamElement(*element, plugin, paramIdx, value);
    if (step == ParamStep::kFail) return 0;
    if (step == ParamStep::kSkip) continue;
    if (filterEnabled && !PresetTableContains(filterTable, plugin, paramIdx)) continue;
    ApplyParamValue(*plugin.GetParam(paramIdx), value);
  }
  plugin.OnParamReset(iplug::kPresetRecall);
  return static_cast<int>(end);
}
