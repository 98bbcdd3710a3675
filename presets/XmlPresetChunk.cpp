/*
 * Writes parameter values into byte chunks as a framed XML block, reads such a block back, and
 * makes presets whose chunks hold one. AppendBlock does the framing for both the plug-in state and
 * the presets, and StateXmlBlockEnd checks that frame before UnserializeStateXml hands the text
 * on. Presets made from value pairs, a file or a file's bytes all gather one value per parameter
 * first, with PARAM_UNINIT marking those not given, and end in AppendPresetBlock. The XML itself
 * is left to IXMLParameters and IXMLPreset.
 */
#include "presets/XmlPresetChunk.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr char kRiffTag[4] = {'R', 'I', 'F', 'F'};
constexpr char kFormTag[4] = {'K', 'Z', 'C', 'M'};
constexpr char kInnerTag[4] = {'K', 'Z', 'C', 'S'};
constexpr int32_t kFormatVersion = 1;
constexpr int32_t kInnerVersion = 1;
// Offsets from the start of a block: tag 0, outer size 4, format version 8, form tag 12, inner tag
// 16, inner size 20, inner version 24, and from 28 what writeText appended. AppendBlock's order of
// writing must match them.
constexpr int kOuterSizeOffset = 4;
constexpr int kInnerSizeOffset = 20;
constexpr int kTextLengthOffset = 28;

// Reads four bytes without a bounds check, so the caller must know that the chunk reaches pos + 4.
bool HasTag(const iplug::IByteChunk& chunk, int pos, const char (&tag)[4]) {
  return std::memcmp(chunk.GetData() + pos, tag, 4) == 0;
}

void WriteUint32At(iplug::IByteChunk& chunk, int pos, uint32_t value) {
  std::memcpy(chunk.GetData() + pos, &value, 4);
}

// Header, text from writeText, then the two sizes; a zero pad byte keeps each size even.
template <class TextWriter>
bool AppendBlock(iplug::IByteChunk& chunk, TextWriter writeText) {
  // The chunk may already hold other data, so each position below is counted from start.
  const int start = chunk.Size();
  const uint32_t zero = 0;
  chunk.PutBytes(kRiffTag, 4);
  chunk.Put(&zero);
  chunk.Put(&kFormatVersion);
  chunk.PutBytes(kFormTag, 4);
  chunk.PutBytes(kInnerTag, 4);
  chunk.Put(&zero);
  chunk.Put(&kInnerVersion);
  // The sizes are filled in even when this fails: the block stays in the chunk and only the result
  // tells the caller.
  const bool textAppended = writeText(chunk);

  const uint8_t pad = 0;
  // The inner size counts from the inner version on and leaves out its pad byte, which the outer
  // size includes. With 101 bytes from writeText the inner size is 105, one pad byte follows, the
  // outer size is 122 and the block takes 130 bytes.
  const uint32_t innerSize = static_cast<uint32_t>(chunk.Size() - (start + 24));
  WriteUint32At(chunk, start + kInnerSizeOffset, innerSize);
  if (innerSize & 1) chunk.PutBytes(&pad, 1);
  const uint32_t outerSize = static_cast<uint32_t>(chunk.Size() - (start + 8));
  WriteUint32At(chunk, start + kOuterSizeOffset, outerSize);
  if (outerSize & 1) chunk.PutBytes(&pad, 1);
  return textAppended && chunk.Size() > 0;
}

// Every parameter's value, PARAM_UNINIT entries replaced by the default.
std::vector<double> ValuesWithDefaults(const iplug::IPluginBase& plugin,
                                       std::vector<double> values) {
  // values must hold at least NParams() entries.
  for (int i = 0; i < plugin.NParams(); ++i)
    if (values[static_cast<size_t>(i)] == PARAM_UNINIT)
      values[static_cast<size_t>(i)] = plugin.GetParam(i)->GetDefault();
  return values;
}

// The block is added to what preset.mChunk holds, so the preset should come with an empty chunk.
// Its name goes into the XML, so SetName has to run before this.
void AppendPresetBlock(const iplug::IPluginBase& plugin, iplug::IPreset& preset,
                       const std::vector<double>& values) {
  const std::vector<double> complete = ValuesWithDefaults(plugin, values);
  AppendBlock(preset.mChunk, [&](iplug::IByteChunk& chunk) {
    return IXMLParameters::ParamValuesToXmlChunk(plugin, complete.data(), chunk, preset.mName);
  });
}

}  // namespace

bool SerializeStateXml(const iplug::IPluginBase& plugin, iplug::IByteChunk& chunk) {
  return AppendBlock(
      chunk, [&](iplug::IByteChunk& out) { return IXMLParameters::StateParamsToXml(plugin, out); });
}

// Returns the position just behind the block at startPos, or -1 when no block with the expected
// tags and versions starts there.
int StateXmlBlockEnd(const iplug::IByteChunk& chunk, int startPos) {
  const int64_t s = startPos;
  // The length test stands first, so the tags are compared only when all 28 header bytes exist.
  // The sum is made in 64 bits, as startPos + 28 could overflow an int.
  if (s < 0 || s + 28 > chunk.Size() || !HasTag(chunk, startPos, kRiffTag) ||
      !HasTag(chunk, startPos + 12, kFormTag) || !HasTag(chunk, startPos + 16, kInnerTag))
    return -1;
  int32_t formatVersion = 0;
  uint32_t innerSize = 0;
  int32_t innerVersion = 0;
  chunk.Get(&formatVersion, startPos + 8);
  chunk.Get(&innerSize, startPos + kInnerSizeOffset);
  chunk.Get(&innerVersion, startPos + 24);
  if (formatVersion != kFormatVersion || innerSize == 0 || innerVersion != kInnerVersion) return -1;
  uint32_t outerSize = 0;
  chunk.Get(&outerSize, startPos + kOuterSizeOffset);
  // An odd outer size is followed by a pad byte that it does not count. For the block of 130
  // bytes, 8 + 122 + 0 leads to s + 130.
  const int64_t end = s + 8 + outerSize + (outerSize & 1);
  // A damaged outer size may point past any chunk; the position stays representable.
  return end > INT_MAX ? INT_MAX : static_cast<int>(end);
}

int UnserializeStateXml(iplug::IPluginBase& plugin, const PresetLists& lists,
                        const iplug::IByteChunk& chunk, int startPos) {
  // A damaged header or document reads as no block: nothing is applied, and the caller learns
  // that nothing was read.
  const int end = StateXmlBlockEnd(chunk, startPos);
  if (end < 0) return startPos;
  if (IXMLParameters::StateXmlToParams(plugin, chunk, startPos + kTextLengthOffset,
                                       lists.mStateFilterEnabled, lists.mStateFilterTable) <= 0)
    return startPos;
  // The position comes from the block's own size, not from where the XML reader stopped.
  return end;
}

void FillPresetFromNamedParamsXml(const iplug::IPluginBase& plugin, iplug::IPreset& preset,
                                  const char* name, std::initializer_list<PresetParamValue> pairs) {
  preset.mInitialized = true;
  preset.SetName(name);
  // Parameters that no pair names stay PARAM_UNINIT and get their defaults in AppendPresetBlock.
  std::vector<double> values(static_cast<size_t>(plugin.NParams()), PARAM_UNINIT);
  for (const PresetParamValue& pair : pairs) {
    const iplug::IParam* param = plugin.GetParam(pair.paramIdx);
    // Leaves out an index without a parameter before it is used on values.
    if (!param) continue;
    const bool integerTyped = param->Type() == iplug::IParam::kTypeBool ||
                              param->Type() == iplug::IParam::kTypeInt ||
                              param->Type() == iplug::IParam::kTypeEnum;
    // Cuts towards zero instead of rounding: 2.9 becomes 2 and -1.5 becomes -1.
    values[static_cast<size_t>(pair.paramIdx)] = integerTyped ? std::trunc(pair.value) : pair.value;
  }
  AppendPresetBlock(plugin, preset, values);
}

// Returns null, with nothing made, when slots are to be filled and none is free. Filling marks a
// slot initialized, so the next call moves on to the next free one.
iplug::IPreset* MakePresetFromNamedParamsXml(iplug::IPluginBase& plugin, PresetLists& lists,
                                             const char* name,
                                             std::initializer_list<PresetParamValue> pairs) {
  iplug::IPreset* preset = nullptr;
  if (lists.mAppendNewPresets) {
    preset = lists.mFactoryPresets.Add(new iplug::IPreset());
  } else {
    for (int i = 0; i < plugin.NPresets() && !preset; ++i)
      if (!plugin.GetPreset(i)->mInitialized) preset = plugin.GetPreset(i);
  }
  if (preset) FillPresetFromNamedParamsXml(plugin, *preset, name, pairs);
  return preset;
}

void MakePresetFromXmlFile(const IXMLPreset& xml, const iplug::IPluginBase& plugin,
                           iplug::IPreset* preset, const char* path, bool filter) {
  if (!preset) return;
  preset->mInitialized = true;
  std::vector<double> values(static_cast<size_t>(plugin.NParams()), PARAM_UNINIT);
  WDL_String presetName;
  // The result is not looked at: a preset is made either way, with defaults for the entries still
  // PARAM_UNINIT.
  xml.ReadPresetXmlValues(plugin, path, values.data(), presetName, filter);
  preset->SetName(presetName.Get());
  AppendPresetBlock(plugin, *preset, values);
}

bool MakePresetFromXmlFileBytes(const IXMLPreset& xml, const iplug::IPluginBase& plugin,
                                iplug::IPreset& preset, std::string& fileBytes, bool filter) {
  // The checks a validating load makes are those of the value reader, so one reading serves both.
  std::vector<double> values(static_cast<size_t>(plugin.NParams()), PARAM_UNINIT);
  WDL_String presetName;
  // preset is touched only after the reading succeeded, so on false it is as the caller passed it.
  if (!xml.ReadPresetXmlBytesValues(plugin, fileBytes, values.data(), presetName, filter))
    return false;
  preset.mInitialized = true;
  preset.SetName(presetName.Get());
  AppendPresetBlock(plugin, preset, values);
  return true;
}

void CopyPresetToSlot(iplug::IPluginBase& plugin, const iplug::IPreset& preset, int index) {
  iplug::IPreset* slot = plugin.GetPreset(index);
  if (!slot) return;
  // Emptied first, so that the slot ends up with the given preset's bytes alone.
  slot->mChunk.Clear();
  slot->mChunk.PutChunk(&preset.mChunk);
  slot->mInitialized = true;
  slot->SetName(preset.mName);
}
