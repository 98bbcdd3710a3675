// The XmlPresetChunk: its header layout, the reader's positions, and the preset builders.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "tests/presets/preset_test_plugin.h"

namespace presets_test {
namespace {

// Checks how a plug-in's state is written as a RIFF-like block into a byte chunk and read back by
// position. SerializeStateXml appends a block at the chunk's end, and UnserializeStateXml takes a
// start position and returns the position behind the block, or the start itself when it finds no
// valid block there. The tests damage written or hand-made blocks through the small byte helpers
// and then look at the returned position, the plug-in's values and its recorded changes. Presets
// hold the same kind of block in mChunk, so the later tests build presets and restore them through
// slot 0.
uint32_t U32At(const iplug::IByteChunk& chunk, int pos) {
  uint32_t value = 0;
  chunk.Get(&value, pos);
  return value;
}

// A tag is four characters without a terminator, hence the explicit length 4. The chunk must hold
// at least pos + 4 bytes.
std::string TagAt(const iplug::IByteChunk& chunk, int pos) {
  return std::string(reinterpret_cast<const char*>(chunk.GetData()) + pos, 4);
}

// Overwrites four bytes in place, so the chunk keeps its size and the fields behind pos stay where
// they are. memcpy also works at a pos that is not aligned for a uint32_t.
void PutU32At(iplug::IByteChunk& chunk, int pos, uint32_t value) {
  std::memcpy(chunk.GetData() + pos, &value, 4);
}

// A header as the writer lays it out, with a text of textLength bytes and its pad.
iplug::IByteChunk HandMadeBlock(const std::string& text) {
  iplug::IByteChunk chunk;
  const int32_t one = 1;
  const int32_t length = static_cast<int32_t>(text.size());
  // The inner size covers the inner version, the text length field and the text: 4 + 4 + the text.
  // The pad byte is not counted here, only in the outer size.
  const uint32_t inner = 8 + static_cast<uint32_t>(text.size());
  const uint32_t pad = inner & 1;
  // Counts what follows the first eight bytes: 24 more header bytes, the text and the pad. The
  // whole block is therefore outer + 8 bytes long.
  const uint32_t outer = 24 + static_cast<uint32_t>(text.size()) + pad;
  chunk.PutBytes("RIFF", 4);
  chunk.Put(&outer);
  chunk.Put(&one);
  chunk.PutBytes("KZCM", 4);
  chunk.PutBytes("KZCS", 4);
  chunk.Put(&inner);
  chunk.Put(&one);
  chunk.Put(&length);
  chunk.PutBytes(text.data(), length);
  if (pad) chunk.PutBytes("\0", 1);
  return chunk;
}

// One value per parameter, in index order. Index 8 is kMatchGain with 5.5, the value by which the
// tests below tell whether a state was applied.
const std::vector<double> kStateValues = {2.0, 0, 3, 0, 1, 1, -14.0, -2.0, 5.5, 0, 1, 1, 1, 0};

// The caller owns the returned plug-in. values must hold at least kNumParams entries, as it is
// indexed for each parameter.
PresetTestPlugin* NewPluginWith(const std::vector<double>& values) {
  auto* plugin = new PresetTestPlugin();
  for (int i = 0; i < kNumParams; ++i) plugin->SetValue(i, values[static_cast<size_t>(i)]);
  return plugin;
}

TEST(PresetChunk, WriterLaysOutHeaderSizesAndPad) {
  // Slot names of two lengths give one odd and one even text length.
  for (const char* slotName : {"P", "PP"}) {
    // One letter more in the name makes the text one byte longer, so one of the two runs takes the
    // pad branch and the other does not.
    SCOPED_TRACE(slotName);
    PresetTestPlugin plugin;
    plugin.GetPreset(0)->SetName(slotName);
    iplug::IByteChunk chunk;
    chunk.PutBytes("abc", 3);  // the block starts where the chunk ends
    // The start of the block. The offsets below are relative to it, which shows that the writer
    // does not assume position 0.
    const int s = chunk.Size();
    ASSERT_TRUE(SerializeStateXml(plugin, chunk));

    int32_t textLength = 0;
    chunk.Get(&textLength, s + 28);
    const std::string expectedText =
        ExpectedDocument((std::string("\"") + slotName + "\"").c_str());
    ASSERT_EQ(textLength, static_cast<int32_t>(expectedText.size()));
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(chunk.GetData()) + s + 32, expectedText.size()),
        expectedText);
    // The inner size is the text length plus 8, so both have the same parity and either one can
    // decide about the pad.
    const int pad = textLength & 1;
    EXPECT_EQ(TagAt(chunk, s), "RIFF");
    EXPECT_EQ(U32At(chunk, s + 4), static_cast<uint32_t>(24 + textLength + pad));
    EXPECT_EQ(U32At(chunk, s + 8), 1u);
    EXPECT_EQ(TagAt(chunk, s + 12), "KZCM");
    EXPECT_EQ(TagAt(chunk, s + 16), "KZCS");
    EXPECT_EQ(U32At(chunk, s + 20), static_cast<uint32_t>(8 + textLength));
    EXPECT_EQ(U32At(chunk, s + 24), 1u);
    EXPECT_EQ(chunk.Size(), s + 32 + textLength + pad);
    if (pad) {
      EXPECT_EQ(chunk.GetData()[chunk.Size() - 1], 0);
    }
    // With the pad counted in, the outer size is even for both text lengths, and the next block
    // starts at an even distance from this one.
    EXPECT_EQ(U32At(chunk, s + 4) % 2, 0u);
  }
}

TEST(PresetChunk, OneByteTextHasPadAndOuterSize26) {
  iplug::IByteChunk chunk = HandMadeBlock("x");
  // 24 + 1 text byte + 1 pad byte = 26, while the inner size is 8 + 1 = 9 without the pad. The
  // whole block takes 8 + 26 = 34 bytes.
  EXPECT_EQ(U32At(chunk, 4), 26u);
  EXPECT_EQ(U32At(chunk, 20), 9u);
  EXPECT_EQ(chunk.Size(), 34);
  PresetTestPlugin plugin;
  // Not a document: nothing is applied, and the block does not count as read.
  EXPECT_EQ(UnserializeStateXml(plugin, plugin.mPresetLists, chunk, 0), 0);
  EXPECT_TRUE(plugin.mChanges.empty());
  // StateXmlBlockEnd goes by the header and does not need a readable document, so it finds the end
  // that the reader above did not report.
  EXPECT_EQ(StateXmlBlockEnd(chunk, 0), 34);
}

TEST(PresetChunk, ReaderPositionTable) {
  PresetTestPlugin writer;
  for (int i = 0; i < kNumParams; ++i) writer.SetValue(i, kStateValues[static_cast<size_t>(i)]);
  iplug::IByteChunk valid;
  ASSERT_TRUE(SerializeStateXml(writer, valid));
  const int end = valid.Size();

  // One edit of a valid block with the outcome it must have. Each case gets a fresh copy of the
  // block, so edits do not add up.
  struct Case {
    const char* what;
    std::function<void(iplug::IByteChunk&)> edit;
    int expected;  // relative to S, or the marker
    bool applied;
  };
  // S + 8 + the outer size written; every damaged block reads as no block (S).
  constexpr int kBehindBlock = INT_MIN;
  // Builds an edit that shortens the block to size bytes. The sizes in the table end at or inside
  // a header field, so the reader has to check the length before each field it reads.
  auto cut = [](int size) { return [size](iplug::IByteChunk& c) { c.Resize(size); }; };
  const Case cases[] = {
      {"valid block", [](iplug::IByteChunk&) {}, kBehindBlock, true},
      {"empty", cut(0), 0, false},
      {"three bytes", cut(3), 0, false},
      {"not RIFF", [](iplug::IByteChunk& c) { std::memcpy(c.GetData(), "RIFX", 4); }, 0, false},
      {"RIFF and outer size only", cut(8), 0, false},
      {"RIFF, size, 3 bytes of version", cut(11), 0, false},
      {"format version 2", [](iplug::IByteChunk& c) { PutU32At(c, 8, 2); }, 0, false},
      {"version but no form tag", cut(12), 0, false},
      {"form tag not KZCM", [](iplug::IByteChunk& c) { std::memcpy(c.GetData() + 12, "KZCX", 4); },
       0, false},
      {"form tag but no inner tag", cut(16), 0, false},
      {"inner tag not KZCS", [](iplug::IByteChunk& c) { std::memcpy(c.GetData() + 16, "kzcs", 4); },
       0, false},
      {"inner tag, no inner version", cut(24), 0, false},
      {"inner size 0", [](iplug::IByteChunk& c) { PutU32At(c, 20, 0); }, 0, false},
      {"inner version 2", [](iplug::IByteChunk& c) { PutU32At(c, 24, 2); }, 0, false},
      {"header only, no text length", cut(28), 0, false},
      {"text cut short", [](iplug::IByteChunk& c) { c.Resize(c.Size() - 30); }, 0, false},
      {"a Param misspelt",
       [](iplug::IByteChunk& c) {
         // The chunk holds binary header fields with zero bytes before the text, so the search
         // runs over a byte range and not over a C string.
         char* text = reinterpret_cast<char*>(c.GetData());
         const char* misspelt = "<Param name=\"Limiter";
         // 20 is the length of the search text. It must be present, because the result is written
         // to without a check.
         char* param = std::search(text, text + c.Size(), misspelt, misspelt + 20);
         // Five bytes replace the five of "Param", so the text length and both sizes stay right
         // and only the document itself is wrong. An element name that does not fit must make the
         // whole block count as unread.
         std::memcpy(param + 1, "Pram ", 5);
       },
       0, false},
      {"outer size decides the position, not the text",
       [](iplug::IByteChunk& c) { PutU32At(c, 4, 1001); }, 8 + 1002, true},
  };
  // Each case runs at the chunk's start and behind five foreign bytes. A position counted from 0
  // instead of from s would pass the first run and fail the second.
  for (int s : {0, 5}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(s));
      iplug::IByteChunk block;
      block.PutChunk(&valid);
      c.edit(block);
      iplug::IByteChunk chunk;
      if (s > 0) chunk.PutBytes("12345", s);
      chunk.PutChunk(&block);

      PresetTestPlugin plugin;
      // The marker stands for s + 8 + the outer size of the valid block. Other entries are added
      // to s: with the outer size set to the odd 1001, the position is rounded up to s + 8 + 1002,
      // which is 1010 for s = 0 and 1015 for s = 5.
      const int expected =
          c.expected == kBehindBlock ? s + 8 + static_cast<int>(U32At(valid, 4)) : s + c.expected;
      EXPECT_EQ(UnserializeStateXml(plugin, plugin.mPresetLists, chunk, s), expected);
      EXPECT_EQ(plugin.Value(kMatchGain), c.applied ? 5.5 : 0.0);
      // Either each parameter is reported once or none is, so a block that fails late must not
      // leave the first part of its values behind.
      EXPECT_EQ(plugin.mChanges.size(), c.applied ? static_cast<size_t>(kNumParams) : 0u);
    }
  }
  PresetTestPlugin plugin;
  // A start before the chunk or right at its end holds no block and comes back unchanged.
  EXPECT_EQ(UnserializeStateXml(plugin, plugin.mPresetLists, valid, -3), -3);
  EXPECT_EQ(UnserializeStateXml(plugin, plugin.mPresetLists, valid, end), end);
}

TEST(PresetChunk, DamagedOuterSizeGivesARepresentablePosition) {
  PresetTestPlugin plugin;
  iplug::IByteChunk chunk;
  ASSERT_TRUE(SerializeStateXml(plugin, chunk));
  // Rounded up to even and with 8 added this is 0xFFFFFFFA, which would be -6 as a 32-bit int. The
  // reader has to limit the position to INT_MAX instead.
  PutU32At(chunk, 4, 0xFFFFFFF1u);
  EXPECT_EQ(UnserializeStateXml(plugin, plugin.mPresetLists, chunk, 0), INT_MAX);
}

TEST(PresetChunk, ForeignDocumentReadsAsNoBlock) {
  std::string doc = ExpectedDocument("\"P\"", kStateValues.data());
  // The replacement has the same 12 characters. HandMadeBlock computes the header from the changed
  // text, so only the name inside the document can make the reader refuse it.
  doc.replace(doc.find(">Quelvarin3<"), 12, ">Quelvarin2<");
  iplug::IByteChunk chunk = HandMadeBlock(doc);
  PresetTestPlugin plugin;
  EXPECT_EQ(UnserializeStateXml(plugin, plugin.mPresetLists, chunk, 0), 0);
  EXPECT_TRUE(plugin.mChanges.empty());
  EXPECT_EQ(plugin.Value(kMatchGain), 0.0);
}

TEST(PresetChunk, TwoBlocksInOneChunk) {
  std::unique_ptr<PresetTestPlugin> writer(NewPluginWith(kStateValues));
  iplug::IByteChunk chunk;
  ASSERT_TRUE(SerializeStateXml(*writer, chunk));
  // The first block's end is the second one's start. The first read has to return exactly this
  // position, which then serves as the start of the next read.
  const int second = chunk.Size();
  writer->SetValue(kMatchGain, -12.5);
  ASSERT_TRUE(SerializeStateXml(*writer, chunk));

  PresetTestPlugin reader;
  EXPECT_EQ(UnserializeStateXml(reader, reader.mPresetLists, chunk, 0), second);
  EXPECT_EQ(reader.Value(kMatchGain), 5.5);
  EXPECT_EQ(UnserializeStateXml(reader, reader.mPresetLists, chunk, second), chunk.Size());
  EXPECT_EQ(reader.Value(kMatchGain), -12.5);
}

TEST(PresetChunk, FactoryPresetsCarryEveryParameter) {
  PresetTestPlugin plugin;
  plugin.InitPresets();
  ASSERT_EQ(plugin.mPresetLists.mFactoryPresets.GetSize(), 4);
  EXPECT_STREQ(plugin.mPresetLists.mFactoryPresets.Get(0)->mName, "Init");
  EXPECT_STREQ(plugin.GetPresetName(0), "Init");
  EXPECT_TRUE(plugin.GetPreset(0)->mInitialized);
  // Filling the factory list and the slot leaves the slot with the same state bytes as the scratch
  // preset.
  EXPECT_TRUE(plugin.GetPreset(0)->mChunk.IsEqual(plugin.mPresetLists.mScratchPreset.mChunk));

  const iplug::IPreset& netflix = *plugin.mPresetLists.mFactoryPresets.Get(3);
  EXPECT_TRUE(netflix.mInitialized);
  EXPECT_STREQ(netflix.mName, "Netflix 2019");
  // This preset names three parameters. The others must still be in its text, at their defaults,
  // so that an unfiltered restore leaves nothing of the previous state.
  std::vector<double> expected = DefaultValues();
  expected[kMeasureMode] = 4;
  expected[kTargetLevel] = -27.0;
  expected[kCeiling] = -2.0;
  int32_t length = 0;
  // A preset's chunk is a complete block: the text length stands at offset 28 and the text at 32.
  netflix.mChunk.Get(&length, 28);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(netflix.mChunk.GetData()) + 32,
                        static_cast<size_t>(length)),
            ExpectedDocument("\"Netflix 2019\"", expected.data()));
}

TEST(PresetChunk, UninitialisedMarkerBecomesTheDefault) {
  PresetTestPlugin plugin;
  iplug::IPreset preset;
  FillPresetFromNamedParamsXml(plugin, preset, "M",
                               {{kMatchGain, PARAM_UNINIT},
                                {kTargetLevel, -10.0},
                                {kTargetLevel, -11.0},
                                {kCeiling, PARAM_UNINIT + 1e-12}});
  // Moves the gain off its default first, so the 0.0 expected below can only come from the
  // restored preset.
  plugin.SetValue(kMatchGain, 9);
  CopyPresetToSlot(plugin, preset, 0);
  ASSERT_TRUE(plugin.RestorePreset(0));
  EXPECT_EQ(plugin.Value(kMatchGain), 0.0);
  EXPECT_EQ(plugin.Value(kTargetLevel), -11.0);  // the later pair wins
  EXPECT_EQ(plugin.Value(kCeiling), 0.0);        // not exactly the marker: a value like any other
}

TEST(PresetChunk, FilteredRestoreChangesOnlyTheTableParameters) {
  for (bool filtered : {true, false}) {
    SCOPED_TRACE(filtered);
    PresetTestPlugin plugin;
    plugin.InitPresets();
    plugin.SetValue(kMatchGain, 5);
    plugin.SetValue(kGuiScale, 2);
    plugin.SetValue(kLimiter, 0);
    // Drops the changes recorded so far, so that the count at the end belongs to the restore
    // alone.
    plugin.ResetRecords();

    // The flag stays on for both the copy into the slot and the restore, then goes back off.
    plugin.mPresetLists.mStateFilterEnabled = filtered;
    CopyPresetToSlot(plugin, *plugin.mPresetLists.mFactoryPresets.Get(3), 0);
    ASSERT_TRUE(plugin.RestorePreset(0));
    plugin.mPresetLists.mStateFilterEnabled = false;

    EXPECT_EQ(plugin.Value(kMeasureMode), 4.0);
    EXPECT_EQ(plugin.Value(kTargetLevel), -27.0);
    EXPECT_EQ(plugin.Value(kCeiling), -2.0);
    // With the filter on, the gain, the scale and the limiter keep the values set above. Without
    // it they fall to the defaults the preset carries: 0, 1 and 1.
    EXPECT_EQ(plugin.Value(kMatchGain), filtered ? 5.0 : 0.0);
    EXPECT_EQ(plugin.Value(kGuiScale), filtered ? 2.0 : 1.0);
    EXPECT_EQ(plugin.Value(kLimiter), filtered ? 0.0 : 1.0);
    // The number of reported changes is the same in both runs: a filtered restore also reports the
    // parameters whose values it keeps.
    EXPECT_EQ(plugin.mChanges.size(), static_cast<size_t>(kNumParams));
    EXPECT_STREQ(plugin.GetPresetName(0), "Netflix 2019");
  }
}

TEST(PresetChunk, SlotsFilledWhenNotAppending) {
  PresetTestPlugin plugin;
  // With appending off, a new preset goes into a free slot of the plug-in and not to the factory
  // list.
  plugin.mPresetLists.mAppendNewPresets = false;
  iplug::IPreset* first =
      MakePresetFromNamedParamsXml(plugin, plugin.mPresetLists, "First", {{kTargetLevel, -9.0}});
  EXPECT_EQ(first, plugin.GetPreset(0));
  EXPECT_STREQ(plugin.GetPresetName(0), "First");
  // The only slot is taken by "First", so there is no room: the call returns null and leaves the
  // slot as it was.
  EXPECT_EQ(MakePresetFromNamedParamsXml(plugin, plugin.mPresetLists, "Second", {}), nullptr);
  EXPECT_STREQ(plugin.GetPresetName(0), "First");
  EXPECT_EQ(plugin.mPresetLists.mFactoryPresets.GetSize(), 0);
}

TEST(PresetChunk, CopyPresetToSlot) {
  PresetTestPlugin plugin;
  iplug::IPreset preset;
  FillPresetFromNamedParamsXml(plugin, preset, std::string(300, 'x').c_str(), {});
  // A name of 300 characters is cut to 255.
  EXPECT_EQ(std::strlen(preset.mName), 255u);

  // Slot 1 does not exist, so the call must do nothing and leave slot 0 untouched.
  CopyPresetToSlot(plugin, preset, 1);  // one slot only
  EXPECT_FALSE(plugin.GetPreset(0)->mInitialized);
  EXPECT_STREQ(plugin.GetPresetName(0), "empty");
  EXPECT_EQ(plugin.GetPreset(0)->mChunk.Size(), 0);

  // Old bytes in the slot show that the copy replaces the chunk. If it appended, the chunk would
  // be three bytes longer than the preset's.
  plugin.GetPreset(0)->mChunk.PutBytes("old", 3);
  CopyPresetToSlot(plugin, preset, 0);
  EXPECT_TRUE(plugin.GetPreset(0)->mInitialized);
  EXPECT_STREQ(plugin.GetPresetName(0), preset.mName);
  EXPECT_TRUE(plugin.GetPreset(0)->mChunk.IsEqual(preset.mChunk));
}

}  // namespace
}  // namespace presets_test
