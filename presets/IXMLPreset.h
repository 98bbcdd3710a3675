#pragma once
// The XML preset document ("PresetXMLTree"): every stored set of parameter values — preset
// files, the default preset, the host state and the chunk of every preset — is this document.
// IXMLPreset reads and writes it as a file, IXMLParameters inside byte chunks.

#include <string>

#include "platform/iplug/IByteChunk.h"
#include "platform/iplug/IPluginBase.h"
#include "platform/iplug/WDL_String.h"

class TiXmlDocument;

// One row of a preset parameter table. Only paramIdx is read; the other three columns are a
// description for the reader of the table, which no code uses (every value is written and read
// by its parameter's own type).
struct PresetParamEntry {
  const char* name;  // the parameter's enumerator name
  int paramIdx;      // -1 ends the table; -2 in the first row: every parameter with mInPresetFilter
  int kind;          // 2: an integer parameter, 4: a real one
  const char* format;  // how such a value prints
};

constexpr int kPresetTableEnd = -1;
constexpr int kPresetTableAllFiltered = -2;

// The parameters a preset applied from the preset menu changes, and that loading a preset file
// first resets to their defaults: "Measurement Mode", "Target Level", "TP Ceiling".
extern const PresetParamEntry PresetParamTable[];
// Other plug-in names accepted in preset files; null-terminated.
extern const char* const AltPluginNames[];

// Whether the parameter belongs to the table (false for a null table).
bool PresetTableContains(const PresetParamEntry* table, const iplug::IPluginBase& plugin,
                         int paramIdx);

// The plug-in-wide part of the document: "v" and the three parts of the vendor version ("v3.0.27").
void GetPresetVersionText(const iplug::IPluginBase& plugin, WDL_String& text);

// "default.kzs" in folder, the file SaveDefaultPreset writes.
std::string DefaultPresetPath(const char* folder);

// How LoadPresetXmlFile treats the values it finds.
enum class EPresetLoadMode {
  kApply,        // apply every parameter found, then restore and report the preset (file load)
  kDefaultLoad,  // apply all but mSkipDefaultLoad parameters, store the slot, no OnParamChange
  kValidateOnly  // check the document only
};

// Mix-in of the plug-in object: preset documents in files.
class IXMLPreset {
 public:
  // Writes the document of all current values under presetName; replaces an existing file only
  // once the whole document was written beside it. False, the existing file kept, when the
  // file cannot be created or a write fails.
  bool WritePresetXmlFile(const iplug::IPluginBase& plugin, const char* path,
                          const char* presetName) const;

  // Reads and checks the whole file at path and, when it passed and depending on mode, applies
  // its values (a file that does not pass changes nothing). The preset name found goes to
  // outName. True when the whole document passed.
  bool LoadPresetXmlFile(iplug::IPluginBase& plugin, const char* path, WDL_String& outName,
                         EPresetLoadMode mode) const;

  // Reads the file into values (one entry per parameter index) exactly as written, without
  // changing a parameter. With filter (and mParamTableEnabled) only table parameters are taken.
  bool ReadPresetXmlValues(const iplug::IPluginBase& plugin, const char* path, double* values,
                           WDL_String& outName, bool filter) const;
  // The same from the bytes a preset file holds (changed in place), read once by the caller.
  bool ReadPresetXmlBytesValues(const iplug::IPluginBase& plugin, std::string& fileBytes,
                                double* values, WDL_String& outName, bool filter) const;

  // "default.kzs" in folder (the preset folder): written under the name "Init", or loaded in
  // default-load mode at construction.
  bool SaveDefaultPreset(const iplug::IPluginBase& plugin, const char* folder) const;
  bool LoadDefaultPreset(iplug::IPluginBase& plugin, const char* folder) const;

  WDL_String mNameOverride;     // written as "PluginName" by WritePresetXmlFile when not empty
  WDL_String mVersionOverride;  // written as "PluginVersion" by WritePresetXmlFile when not empty
  const PresetParamEntry* mParamTable = nullptr;
  bool mParamTableEnabled = false;
  const char* const* mAltPluginNames = nullptr;
  bool mAltPluginNamesEnabled = false;

 private:
  bool ReadDocumentValues(const iplug::IPluginBase& plugin, TiXmlDocument& doc, double* values,
                          WDL_String& outName, bool filter) const;
};

// Mix-in of the plug-in object: preset documents inside byte chunks, as a signed 32-bit length
// followed by the text.
class IXMLParameters {
 public:
  // The document of values (one per parameter, index order) under presetName (null: empty).
  // False, with nothing appended, when the printed text is empty.
  static bool ParamValuesToXmlChunk(const iplug::IPluginBase& plugin, const double* values,
                                    iplug::IByteChunk& chunk, const char* presetName);
  // The same with the current values under the name of preset slot 0.
  static bool StateParamsToXml(const iplug::IPluginBase& plugin, iplug::IByteChunk& chunk);
  // Reads the length-prefixed document at pos and, once the whole document passed, applies it
  // (with filterEnabled: only the parameters of filterTable) and names slot 0 after it. Returns
  // the position behind the text, or 0, with nothing changed, on failure; on success
  // OnParamChange(kPresetRecall) runs for every parameter.
  static int StateXmlToParams(iplug::IPluginBase& plugin, const iplug::IByteChunk& chunk, int pos,
                              bool filterEnabled, const PresetParamEntry* filterTable);
};
