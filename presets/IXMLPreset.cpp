/*
 * Turns the plug-in's parameter values into an XML preset document and back, through files or
 * length-prefixed byte chunks. Writers have BuildPresetDocument fill a document and print it to
 * memory first. Readers parse, then run CheckPresetDocument and CollectParamValues, and touch
 * parameters or the caller's array only after both have passed. The element that
 * CheckPresetDocument hands out is used while the TiXmlDocument is still in scope, so the document
 * must outlive the collecting step. File reads can accept the alternative plug-in names; chunk
 * reads pass none.
 */
#include "presets/IXMLPreset.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/AtomicFile.h"
#include "presets/XmlDocument.h"

using namespace presets_detail;

// Columns: name, paramIdx, kind, format (see PresetParamEntry: only paramIdx is read).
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
// The preset list looks for this same text in file names, so a change here must be made there too.
constexpr const char* kPresetFileExtension = ".kzs";
constexpr const char* kDefaultPresetName = "Init";

}  // namespace

// A null folder counts as empty and gives "/default.kzs", a path at the file system's root.
std::string DefaultPresetPath(const char* folder) {
  return std::string(folder ? folder : "") + "/" + kDefaultPresetFile + kPresetFileExtension;
}

bool PresetTableContains(const PresetParamEntry* table, const iplug::IPluginBase& plugin,
                         int paramIdx) {
  if (!table) return false;
  // The all-filtered marker counts in the first row only; there the parameter's own flag decides
  // and no further row is read. GetParam's result is tested for null before the flag is used.
  if (table[0].paramIdx == kPresetTableAllFiltered) {
    const iplug::IParam* param = plugin.GetParam(paramIdx);
    return param && param->mInPresetFilter;
  }
  // Only the end row stops this walk, so a table without one would be read past its end.
  for (const PresetParamEntry* row = table; row->paramIdx != kPresetTableEnd; ++row)
    if (row->paramIdx == paramIdx) return true;
  return false;
}

void GetPresetVersionText(const iplug::IPluginBase& plugin, WDL_String& text) {
  const int version = plugin.GetPluginVersion(false);
  // The version is packed as major in the bits from 16 up, then one byte each for minor and patch:
  // 0x00030102 prints as "v3.1.2".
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
  // Null in place of a value array makes the document take the parameters' current values.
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
  TiXmlDocument doc;
  if (!LoadXmlFile(doc, path)) return false;
  WDL_String presetName;
  TiXmlElement* element = nullptr;
  bool presetPassed = false;
  const bool passed =
      CheckPresetDocument(doc, plugin, mAltPluginNamesEnabled ? mAltPluginNames : nullptr,
                          presetName, element, presetPassed);
  if (presetPassed) outName.Set(presetName.Get());
  // The whole document passes before anything changes: a damaged file changes nothing.
  std::vector<FoundParam> found;
  // Collecting fills a separate vector, so a bad value late in the document is found before the
  // first parameter changes. outName may already hold the preset's name by then, even though false
  // is returned.
  if (!passed || !CollectParamValues(element, plugin, found)) return false;
  if (mode == EPresetLoadMode::kValidateOnly) return true;

  // Table parameters go to their defaults first, so one that the file does not mention ends at its
  // default and not at its previous value. Parameters outside the table keep their value unless
  // the file holds one.
  if (mParamTableEnabled) {
    for (int i = 0; i < plugin.NParams(); ++i)
      if (PresetTableContains(mParamTable, plugin, i))
        ApplyParamValue(*plugin.GetParam(i), plugin.GetParam(i)->GetDefault());
  }
  for (const FoundParam& value : found) {
    iplug::IParam& param = *plugin.GetParam(value.paramIdx);
    if (mode == EPresetLoadMode::kApply || !param.mSkipDefaultLoad)
      ApplyParamValue(param, value.value);
  }

  // The slot must take the new values before RestorePreset below reads it; otherwise the restore
  // would bring back what the slot held before the load.
  plugin.ModifyCurrentPreset(presetName.Get());
  if (mode == EPresetLoadMode::kApply) {
    // Restore (OnParamChange for every parameter), name the slot, tell the host.
    plugin.RestorePreset(plugin.GetCurrentPresetIdx());
    plugin.ModifyCurrentPreset(presetName.Get());
    plugin.InformHostOfPresetChange();
  }
  return true;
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
  // Cleared before any check, so a caller never sees a name left from an earlier read.
  outName.Set("");
  if (!values) return false;
  TiXmlDocument doc;
  if (!ParseXmlFileBytes(doc, fileBytes)) return false;
  return ReadDocumentValues(plugin, doc, values, outName, filter);
}

// Shared second half of both value readers, working on a document already parsed. Entries of
// values that are neither in the enabled table nor found in the document keep what the caller put
// there, so the caller should fill the array beforehand.
bool IXMLPreset::ReadDocumentValues(const iplug::IPluginBase& plugin, TiXmlDocument& doc,
                                    double* values, WDL_String& outName, bool filter) const {
  WDL_String presetName;
  TiXmlElement* element = nullptr;
  bool presetPassed = false;
  const bool passed =
      CheckPresetDocument(doc, plugin, mAltPluginNamesEnabled ? mAltPluginNames : nullptr,
                          presetName, element, presetPassed);
  if (presetPassed) outName.Set(presetName.Get());
  std::vector<FoundParam> found;
  if (!passed || !CollectParamValues(element, plugin, found)) return false;

  if (mParamTableEnabled) {
    for (int i = 0; i < plugin.NParams(); ++i)
      if (PresetTableContains(mParamTable, plugin, i)) values[i] = plugin.GetParam(i)->GetDefault();
  }
  // Without an enabled table the filter has no effect and every value found is taken. With
  // PresetParamTable and the filter on, a value for index 6 is stored and one for index 3 is
  // skipped.
  const bool tableOnly = filter && mParamTableEnabled;
  for (const FoundParam& value : found) {
    if (tableOnly && !PresetTableContains(mParamTable, plugin, value.paramIdx)) continue;
    values[value.paramIdx] = value.value;
  }
  return true;
}

bool IXMLPreset::SaveDefaultPreset(const iplug::IPluginBase& plugin, const char* folder) const {
  return WritePresetXmlFile(plugin, DefaultPresetPath(folder).c_str(), kDefaultPresetName);
}

// The name found is dropped here; LoadPresetXmlFile has already given it to the slot. False also
// covers a default file that cannot be loaded.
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
  // The upper limit leaves room for the 4-byte prefix, so prefix and text together still fit a
  // signed 32-bit size. The test comes before the first Put, which keeps the chunk untouched on
  // failure.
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
  // Widened to 64 bits so that a pos near INT32_MAX cannot overflow and slip past the test.
  if (pos < 0 || static_cast<int64_t>(pos) + 4 > chunk.Size()) return 0;
  int32_t textLength = 0;
  chunk.Get(&textLength, pos);
  // With pos 16 and a length of 100, the text starts at 20 and end is 120.
  const int64_t end = static_cast<int64_t>(pos) + 4 + textLength;

  std::string text;
  // A length below 1 or one reaching past the chunk leaves text empty, which the parser reports as
  // an error, so the call returns 0.
  if (textLength >= 1 && end <= chunk.Size()) {
    const char* bytes = reinterpret_cast<const char*>(chunk.GetData()) + pos + 4;
    // Text stops at the first zero byte, but end still counts the full stored length, so the
    // caller continues at the right place.
    text.assign(bytes, strnlen(bytes, static_cast<size_t>(textLength)));
  }
  // TinyXML steps over a UTF-8 sequence by its lead byte's length, so a lead byte among the last
  // bytes carries it past the terminator; the zeros behind it stop it there.
  text.append(kParserTailPadding, '\0');
  // Measured before parsing because TinyXML descends recursively, and deeply nested input could
  // use up the stack.
  if (XmlNestingDepth(text.c_str(), TIXML_ENCODING_UNKNOWN) > kMaxXmlNesting) return 0;
  TiXmlDocument doc;
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
  if (doc.Error()) return 0;

  WDL_String presetName;
  TiXmlElement* element = nullptr;
  bool presetPassed = false;
  const bool passed = CheckPresetDocument(doc, plugin, nullptr, presetName, element, presetPassed);
  // The whole document passes before anything changes, the slot's name included: a damaged
  // state changes nothing.
  std::vector<FoundParam> found;
  if (!passed || !CollectParamValues(element, plugin, found)) return 0;

  // The slot is renamed whatever the filter lets through, even if no value is applied.
  if (plugin.NPresets() > 0) plugin.GetPreset(0)->SetName(presetName.Get());
  for (const FoundParam& value : found) {
    // With the filter enabled and a null table nothing matches, so no parameter changes.
    if (filterEnabled && !PresetTableContains(filterTable, plugin, value.paramIdx)) continue;
    ApplyParamValue(*plugin.GetParam(value.paramIdx), value.value);
  }
  // Runs after the whole loop, so handlers see the complete new set and not a mix of old and new
  // values.
  plugin.OnParamReset(iplug::kPresetRecall);
  // The cast cannot lose anything: only an end within the chunk's size gets this far.
  return static_cast<int>(end);
}
