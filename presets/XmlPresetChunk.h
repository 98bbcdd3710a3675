#pragma once
// The XmlPresetChunk: a RIFF-like block that carries one preset document inside a byte chunk —
// in the host state and in every preset slot — and the builders that fill presets with one.
//
// Layout from the block start S (little-endian):
//   S+0 "RIFF" | S+4 outer size (bytes from S+8 to the end, pad included) | S+8 version 1 |
//   S+12 "KZCM" | S+16 "KZCS" | S+20 inner size (8 + L) | S+24 inner version 1 |
//   S+28 text length L | S+32 L bytes of text | one zero pad byte when L is odd

#include <initializer_list>
#include <string>

#include "platform/iplug/IByteChunk.h"
#include "platform/iplug/IPluginBase.h"
#include "platform/iplug/IPreset.h"
#include "presets/IXMLPreset.h"
#include "presets/PresetLists.h"

// Marks a value-array entry its source did not give; replaced by the default when written.
constexpr double PARAM_UNINIT = 99.99e-9;

// Appends a block with the current values; true when the document text was appended.
bool SerializeStateXml(const iplug::IPluginBase& plugin, iplug::IByteChunk& chunk);

// Reads the block at startPos and applies its document (filtered by lists.mStateFilterEnabled
// and lists.mStateFilterTable). Returns the position behind the block; startPos itself, with
// nothing changed, when there is no block there whose header and document both pass.
int UnserializeStateXml(iplug::IPluginBase& plugin, const PresetLists& lists,
                        const iplug::IByteChunk& chunk, int startPos);

// The position behind the block that starts at startPos, as its header gives it (the document is
// not read); -1 when no whole header of a block starts there.
int StateXmlBlockEnd(const iplug::IByteChunk& chunk, int startPos);

// A given (parameter index, value) pair of a preset. Integer-typed parameters take whole values.
struct PresetParamValue {
  int paramIdx;
  double value;
};

// Fills preset (initialised, named, one block appended) from the pairs; parameters not given
// carry their defaults. A later pair for the same index wins.
void FillPresetFromNamedParamsXml(const iplug::IPluginBase& plugin, iplug::IPreset& preset,
                                  const char* name, std::initializer_list<PresetParamValue> pairs);

// The same on a new preset appended to lists.mFactoryPresets while lists.mAppendNewPresets is
// set, else on the first framework slot not yet initialised. Returns the preset filled, or null
// when every slot is initialised.
iplug::IPreset* MakePresetFromNamedParamsXml(iplug::IPluginBase& plugin, PresetLists& lists,
                                             const char* name,
                                             std::initializer_list<PresetParamValue> pairs);

// Fills preset from a preset file (values as written, not rounded or clamped; others at their
// defaults). Null preset: nothing happens.
void MakePresetFromXmlFile(const IXMLPreset& xml, const iplug::IPluginBase& plugin,
                           iplug::IPreset* preset, const char* path, bool filter);

// Fills preset as MakePresetFromXmlFile does from the bytes the file holds (changed in place),
// when they pass the checks of a validating LoadPresetXmlFile; otherwise false, preset untouched.
bool MakePresetFromXmlFileBytes(const IXMLPreset& xml, const iplug::IPluginBase& plugin,
                                iplug::IPreset& preset, std::string& fileBytes, bool filter);

// Makes framework slot index a copy of preset (chunk, name, initialised); an index outside the
// slots changes nothing. The values are not applied.
void CopyPresetToSlot(iplug::IPluginBase& plugin, const iplug::IPreset& preset, int index);
