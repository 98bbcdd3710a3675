#pragma once
// A plug-in object with the program's 14 parameters (from the plug-in's own table), wired to the
// preset code the way the plug-in is, recording every OnParamChange and preset report.

#include <ostream>
#include <string>
#include <vector>

#include "platform/igraphics/IGraphicsEditorDelegate.h"
#include "platform/iplug/IPlugAPIBase.h"
#include "plugin/Quelvarin3Ids.h"
#include "presets/IMPlugPaths.h"
#include "presets/IXMLPreset.h"
#include "presets/PresetLists.h"
#include "presets/XmlPresetChunk.h"

namespace presets_test {

struct ParamChange {
  int paramIdx;
  iplug::EParamSource source;
};

class PresetTestPlugin : public iplug::IGEditorDelegate,
                         public iplug::IPlugAPIBase,
                         public IMPlugPaths,
                         public IXMLPreset,
                         public IXMLParameters {
 public:
  PresetTestPlugin();
  ~PresetTestPlugin() override;

  bool SerializeState(iplug::IByteChunk& chunk) const override {
    return SerializeStateXml(*this, chunk);
  }
  int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override {
    return UnserializeStateXml(*this, mPresetLists, chunk, startPos);
  }
  void OnParamChange(int paramIdx, iplug::EParamSource source, int /*sampleOffset*/) override {
    mChanges.push_back({paramIdx, source});
  }
  void InformHostOfPresetChange() override { ++mPresetReports; }
  void OnRestoreState() override { ++mRestoreCalls; }

  // The factory presets the plug-in makes (a few rows suffice here), "Init" into slot 0.
  void InitPresets();
  // An editor exists (RescanUserPresets works only then) or not.
  void OpenEditor();
  void CloseEditor() { CloseWindow(); }
  void SetHostNumber(int host) { mHost = host; }

  double Value(int paramIdx) const { return GetParam(paramIdx)->Value(); }
  void SetValue(int paramIdx, double value) { GetParam(paramIdx)->Set(value); }
  // Every parameter's value, in index order.
  std::vector<double> Values() const;
  void ResetRecords() {
    mChanges.clear();
    mPresetReports = 0;
    mRestoreCalls = 0;
  }

  PresetLists mPresetLists;
  std::vector<ParamChange> mChanges;
  int mPresetReports = 0;
  int mRestoreCalls = 0;
};

// The document every writer produces for these parameters, with the given values (null: the
// defaults) and preset name (already escaped as it must appear, quotes included).
std::string ExpectedDocument(const char* quotedPresetName, const double* values = nullptr);

// The defaults of the 14 parameters in index order.
std::vector<double> DefaultValues();

// What a preset in a list carries: its name and its chunk's bytes.
struct PresetContent {
  std::string name;
  std::string chunk;
  bool operator==(const PresetContent& other) const = default;
};
std::ostream& operator<<(std::ostream& out, const PresetContent& content);

std::vector<PresetContent> UserPresetContents(const PresetTestPlugin& plugin);

// The user list a rescan must give for these files (in name order): each that passes a
// validating LoadPresetXmlFile, as MakePresetFromXmlFile makes it with the lists' filter flag.
std::vector<PresetContent> ExpectedUserPresets(PresetTestPlugin& plugin,
                                               const std::vector<std::string>& paths);

}  // namespace presets_test
