// The host state: getState's framing, setState with the bypass word, VST2 states and the
// WaveLab read exception.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/iplug/IPlugVST3.h"
#include "platform/vst3/memorystream.h"
#include "plugin/HostState.h"
#include "tests/presets/preset_test_plugin.h"

namespace presets_test {
namespace {

using Steinberg::int32;
using Steinberg::MemoryStream;
using Steinberg::tresult;
using Steinberg::uint8;
using Bytes = std::vector<uint8>;

// A stream that reports an error for every read that cannot deliver all bytes asked for.
class ShortReadErrorStream : public MemoryStream {
 public:
  using MemoryStream::MemoryStream;
  // The bytes that are there still reach the buffer and the count before the error: asked for 128
  // with 40 left, it copies 40, reports 40 and returns kResultFalse. A reader can therefore keep
  // or drop them.
  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override {
    // The base class counts into a local, so the result can be worked out even when the caller
    // passes no numBytesRead.
    int32 got = 0;
    MemoryStream::read(buffer, numBytes, &got);
    if (numBytesRead) *numBytesRead = got;
    return got < numBytes ? Steinberg::kResultFalse : Steinberg::kResultOk;
  }
};

// A stream that reports an error only once nothing is left to read.
class ErrorAtEndStream : public MemoryStream {
 public:
  using MemoryStream::MemoryStream;
  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override {
    int32 got = 0;
    MemoryStream::read(buffer, numBytes, &got);
    if (numBytesRead) *numBytesRead = got;
    // A partial read counts as success here: asked for 128 with 40 left, it returns kResultOk, and
    // only the next read fails. A request for zero bytes succeeds even at the end.
    return got == 0 && numBytes > 0 ? Steinberg::kResultFalse : Steinberg::kResultOk;
  }
};

// Indexed by parameter number, so it needs at least kNumParams entries. Entries 11 and 12 are
// stored as 1 and are the two that differ in the loaded list below.
const std::vector<double> kStateValues = {2.0, 0, 3, 0, 1, 1, -14.0, -2.0, 5.5, 0, 1, 1, 1, 0};
// What a restore applies of it: the stored presses of "Reset Meter" and "Gain Match" load released.
const std::vector<double> kStateValuesLoaded = {2.0,  0,   3, 0, 1, 1, -14.0,
                                                -2.0, 5.5, 0, 1, 0, 0, 0};

struct SetStateResult {
  tresult result;
  // Stays empty when the update is never called, which keeps "not called" apart from "called with
  // 0".
  std::optional<int32_t> bypass;  // what the controller update received
};

// Reads from the stream's current position and moves it on, so each call in these tests gets a
// stream of its own.
SetStateResult Apply(PresetTestPlugin& plugin, Steinberg::IBStream& stream) {
  SetStateResult out{};
  out.result = ReadHostState(plugin, &stream, [&](int32_t bypass) { out.bypass = bypass; });
  return out;
}

// The values and the preset name differ from a new plug-in's, so a restore that did nothing would
// show. The write is checked with EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value.
Bytes StateBytes(bool bypassed) {
  PresetTestPlugin writer;
  for (int i = 0; i < kNumParams; ++i) writer.SetValue(i, kStateValues[static_cast<size_t>(i)]);
  writer.GetPreset(0)->SetName("Saved");
  MemoryStream stream;
  EXPECT_EQ(iplug::WriteHostState(writer, &stream, bypassed), Steinberg::kResultOk);
  return stream.Bytes();
}

// Cuts off the four bytes of the bypass word, which WriteHostState puts last, and leaves the
// header and the document.
Bytes XmlBlock() {
  Bytes bytes = StateBytes(false);
  bytes.resize(bytes.size() - 4);
  return bytes;
}

// Highest byte first, as the VST2 bank fields are stored: 30027 (0x754B) becomes 00 00 75 4B.
void AppendBE(Bytes& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8>(value >> shift));
}
// Lowest byte first, as used inside the chunk: 4 becomes 04 00 00 00.
void AppendLE(Bytes& bytes, uint32_t value) {
  for (int shift = 0; shift <= 24; shift += 8) bytes.push_back(static_cast<uint8>(value >> shift));
}
// Copies exactly four characters without a terminator; a shorter tag would be read past its end.
void AppendTag(Bytes& bytes, const char* tag) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8>(tag[i]));
}

// A VST2 bank with one opaque chunk, optionally behind the "VstW" header.
Bytes Vst2Bank(const Bytes& chunk, bool wrapperHeader, int32_t version = 1) {
  Bytes bytes;
  // These four words put 16 bytes ahead of the bank, so a reader has to step over them to find
  // "CcnK". The last one marks the old edition as bypassed, which must not reach the controller
  // update.
  if (wrapperHeader) {
    AppendTag(bytes, "VstW");
    AppendBE(bytes, 8);
    AppendBE(bytes, 1);
    AppendBE(bytes, 1);
  }
  AppendTag(bytes, "CcnK");
  AppendBE(bytes, 0);
  AppendTag(bytes, "FBCh");
  AppendBE(bytes, static_cast<uint32_t>(version));
  AppendTag(bytes, "KM71");
  AppendBE(bytes, 30027);
  AppendBE(bytes, 1);
  // The header is 28 bytes up to here. Version 1 adds 4 + 124 bytes, so the chunk size stands at
  // 156 and the chunk at 160; in version 0 they stand at 28 and 32. A "VstW" header moves all of
  // these by 16.
  if (version >= 1) {
    AppendBE(bytes, 0);
    bytes.insert(bytes.end(), 124, 0);
  }
  AppendBE(bytes, static_cast<uint32_t>(chunk.size()));
  bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  return bytes;
}

// The VST2 edition's chunk: optional "pfft" code and version, a name, one spare byte, the block.
Bytes Vst2Chunk(bool withCode, const std::string& name) {
  // The block starts at 8 (code and version, if present) + 4 (name length) + the name + 1. That
  // gives 13 with the code and an empty name, 5 without the code, 23 for the code with "Old
  // preset" and 6 for "x" alone.
  Bytes bytes;
  if (withCode) {
    AppendLE(bytes, 0x70666674);
    AppendLE(bytes, 3);
  }
  AppendLE(bytes, static_cast<uint32_t>(name.size()));
  bytes.insert(bytes.end(), name.begin(), name.end());
  // Not zero, so the cases that load also show that the reader does not depend on this byte being
  // a terminator.
  bytes.push_back(0xAA);
  const Bytes block = XmlBlock();
  bytes.insert(bytes.end(), block.begin(), block.end());
  return bytes;
}

// Expects a plug-in that has seen at most one restore. A refused state must leave the defaults and
// no recorded change at all, which also catches values that were applied and then put back.
void ExpectStateValues(const PresetTestPlugin& plugin, bool applied) {
  const std::vector<double> expected = applied ? kStateValuesLoaded : DefaultValues();
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(plugin.Value(i), expected[static_cast<size_t>(i)]) << i;
  // Exactly one change per parameter in number, so applying the set twice would fail although the
  // values came out right.
  EXPECT_EQ(plugin.mChanges.size(), applied ? static_cast<size_t>(kNumParams) : 0u);
}

// The block comes from a second writer that is not bypassed, so the comparison also shows that the
// bypass flag alters nothing but the last four bytes.
TEST(HostState, GetStateWritesTheBlockAndTheBypassWord) {
  for (bool bypassed : {false, true}) {
    const Bytes bytes = StateBytes(bypassed);
    const Bytes block = XmlBlock();
    ASSERT_EQ(bytes.size(), block.size() + 4);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), bytes.begin()));
    // Starts at a value that neither case expects.
    int32_t word = -1;
    std::memcpy(&word, bytes.data() + block.size(), 4);
    EXPECT_EQ(word, bypassed ? 1 : 0);
  }
}

// A stream that refuses every write from the given one on (0: the first), as a full disk does.
class RefusingStream : public MemoryStream {
 public:
  explicit RefusingStream(int firstRefused) : mLeft(firstRefused) {}
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
    // The count drops with each call, and once it reaches zero every later write is refused too.
    // With 1, the first write passes and leaves 0, and the second fails.
    if (mLeft-- <= 0) {
      if (numBytesWritten) *numBytesWritten = 0;
      return Steinberg::kResultFalse;
    }
    return MemoryStream::write(buffer, numBytes, numBytesWritten);
  }

 private:
  int mLeft;
};

// The block and the bypass word are written separately: 0 refuses the first write and 1 the
// second, and a failure of either must reach the host.
TEST(HostState, GetStateFailsWhenTheStreamRefusesEitherWrite) {
  PresetTestPlugin plugin;
  for (int firstRefused : {0, 1}) {
    SCOPED_TRACE(firstRefused);
    RefusingStream stream(firstRefused);
    EXPECT_EQ(iplug::WriteHostState(plugin, &stream, false), Steinberg::kResultFalse);
  }
  // Two writes pass and a third would be refused, so success here shows that two are enough.
  RefusingStream takesBoth(2);
  EXPECT_EQ(iplug::WriteHostState(plugin, &takesBoth, false), Steinberg::kResultOk);
  EXPECT_EQ(iplug::WriteHostState(plugin, nullptr, false), Steinberg::kInvalidArgument);
}

TEST(HostState, RoundTripRestoresEveryParameterAndTheBypassWord) {
  for (bool bypassed : {false, true}) {
    SCOPED_TRACE(bypassed);
    MemoryStream stream(StateBytes(bypassed));
    PresetTestPlugin plugin;
    const SetStateResult out = Apply(plugin, stream);
    EXPECT_EQ(out.result, Steinberg::kResultOk);
    ExpectStateValues(plugin, true);
    // An optional compared with a number is unequal when empty, so this also fails if the update
    // was never called.
    EXPECT_EQ(out.bypass, bypassed ? 1 : 0);
    EXPECT_EQ(plugin.mRestoreCalls, 1);
    EXPECT_STREQ(plugin.GetPresetName(0), "Saved");
  }
}

TEST(HostState, ReadingTheBypassWord) {
  const Bytes cut = XmlBlock();
  {
    SCOPED_TRACE("cut before the word, error at the end: refused before anything changed");
    // The reads of the block still deliver bytes and succeed; the read of the word then finds
    // nothing and fails. That no value has changed by then means the word is read before the
    // parameters are applied.
    ErrorAtEndStream stream(cut);
    PresetTestPlugin plugin;
    plugin.GetPreset(0)->SetName("before");
    const SetStateResult out = Apply(plugin, stream);
    EXPECT_EQ(out.result, Steinberg::kResultFalse);
    ExpectStateValues(plugin, false);
    EXPECT_FALSE(out.bypass.has_value());
    EXPECT_EQ(plugin.mRestoreCalls, 0);
    EXPECT_STREQ(plugin.GetPresetName(0), "before");
  }
  {
    SCOPED_TRACE("cut before the word, the stream reports success");
    // The plain stream answers the read at the end with success and no bytes, so the word counts
    // as 0 and the update is still called with it.
    MemoryStream stream(cut);
    PresetTestPlugin plugin;
    const SetStateResult out = Apply(plugin, stream);
    EXPECT_EQ(out.result, Steinberg::kResultOk);
    EXPECT_EQ(out.bypass, 0);
  }
}

TEST(HostState, StatesWithoutAValidBlock) {
  struct Case {
    const char* what;
    Bytes bytes;
    tresult expected;
  };
  Bytes headerCut = StateBytes(false);
  // Ends inside the block's header, well before the document's length at byte 28 and its text at
  // byte 32.
  headerCut.resize(10);
  Bytes badVersion = StateBytes(true);
  badVersion[8] = 2;
  // A valid state whose one "Param" element is misspelt: the values before it must not apply.
  Bytes misspelt = StateBytes(true);
  // The name is part of the search so that it finds this one element, which has others before it,
  // and not the first "<Param" in the document.
  const std::string param = "<Param name=\"Limiter off/on\"";
  const auto at = std::search(misspelt.begin(), misspelt.end(), param.begin(), param.end());
  // Must come before the copy, which would otherwise write past the end of the bytes when nothing
  // is found.
  ASSERT_NE(at, misspelt.end());
  // Overwrites five characters in place, so "<Param" becomes "<Pramm". The size does not change,
  // the length in the header still fits, and the element's name is the only damage.
  std::copy_n("<Pram", 5, at);
  const Case cases[] = {
      {"empty stream", {}, Steinberg::kResultFalse},
      {"no block at the start", {'j', 'u', 'n', 'k', 0, 0, 0, 0}, Steinberg::kResultFalse},
      {"header cut short", headerCut, Steinberg::kResultFalse},
      {"damaged header", badVersion, Steinberg::kResultFalse},
      {"a Param element misspelt", misspelt, Steinberg::kResultFalse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ErrorAtEndStream stream(c.bytes);
    PresetTestPlugin plugin;
    // A name no state here carries, so a refused state that had already renamed the preset would
    // be noticed.
    plugin.GetPreset(0)->SetName("before");
    const SetStateResult out = Apply(plugin, stream);
    EXPECT_EQ(out.result, c.expected);
    ExpectStateValues(plugin, false);
    EXPECT_FALSE(out.bypass.has_value());
    EXPECT_EQ(plugin.mRestoreCalls, 0);
    EXPECT_STREQ(plugin.GetPresetName(0), "before");
  }
  PresetTestPlugin plugin;
  EXPECT_EQ(ReadHostState(plugin, nullptr, nullptr), Steinberg::kInvalidArgument);
}

TEST(HostState, Vst2StatesLoadFromBehindTheirHeader) {
  struct Case {
    const char* what;
    Bytes stream;
    bool loads;
  };
  // A bank tagged "FxBk" holds its programs as plain parameter values, here one program with two,
  // instead of the "FBCh" form's sized chunk. There is no block to look for, so it is refused.
  Bytes floatBank;
  AppendTag(floatBank, "CcnK");
  AppendBE(floatBank, 0);
  AppendTag(floatBank, "FxBk");
  AppendBE(floatBank, 0);  // version 0: no current program, no reserved bytes
  AppendTag(floatBank, "KM71");
  AppendBE(floatBank, 1);
  AppendBE(floatBank, 1);
  AppendTag(floatBank, "CcnK");
  AppendBE(floatBank, 0);
  AppendTag(floatBank, "FxCk");
  AppendBE(floatBank, 1);
  AppendTag(floatBank, "KM71");
  AppendBE(floatBank, 1);
  AppendBE(floatBank, 2);
  floatBank.insert(floatBank.end(), 28, 0);
  AppendBE(floatBank, 0x3F000000);
  AppendBE(floatBank, 0x3F800000);

  // Has the code but only two of the four version bytes, so skipping the usual eight would lead
  // past the end of the chunk.
  Bytes shortCoded;
  AppendLE(shortCoded, 0x70666674);
  shortCoded.push_back(0);
  shortCoded.push_back(0);
  // Claims a name of 100000 bytes in a chunk of five, so the block's offset would lie far outside
  // the chunk.
  Bytes nameTooLong;
  AppendLE(nameTooLong, 100000);
  nameTooLong.push_back(0);

  const Case cases[] = {
      {"pfft code, version, empty name: block at 13", Vst2Bank(Vst2Chunk(true, ""), false), true},
      {"without the code: block at 5", Vst2Bank(Vst2Chunk(false, ""), false), true},
      {"behind a VstW header", Vst2Bank(Vst2Chunk(true, ""), true), true},
      {"with a name", Vst2Bank(Vst2Chunk(true, "Old preset"), true), true},
      {"bank of version 0", Vst2Bank(Vst2Chunk(false, "x"), false, 0), true},
      {"6-byte chunk with the code", Vst2Bank(shortCoded, false), false},
      {"name longer than the chunk", Vst2Bank(nameTooLong, false), false},
      {"parameter bank without an opaque chunk", floatBank, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream stream(c.stream);
    PresetTestPlugin plugin;
    const SetStateResult out = Apply(plugin, stream);
    EXPECT_EQ(out.result, c.loads ? Steinberg::kResultOk : Steinberg::kResultFalse);
    ExpectStateValues(plugin, c.loads);
    // No bypass word, no controller update, no restore notification in this branch.
    EXPECT_FALSE(out.bypass.has_value());
    EXPECT_EQ(plugin.mRestoreCalls, 0);
  }
}

TEST(HostState, OnlyWavelabKeepsBytesOfFailingReads) {
  // Every block read but the last delivers 128 bytes; the last reports an error with the rest.
  const Bytes state = StateBytes(true);
  // A block of an exact multiple of 128 bytes would have no short last read, and the hosts could
  // not differ. A block of 300 bytes, for instance, is read as 128, 128 and 44.
  ASSERT_NE((state.size() - 4) % 128, 0u);
  for (int host : {kHostUnknown, kHostReaper, kHostWavelab, kHostWavelabElements}) {
    SCOPED_TRACE(host);
    ShortReadErrorStream stream(state);
    PresetTestPlugin plugin;
    // Set before the state is read, because the host number decides whether the bytes of a failing
    // read are kept.
    plugin.SetHostNumber(host);
    const bool wavelab = host == kHostWavelab || host == kHostWavelabElements;
    const SetStateResult out = Apply(plugin, stream);
    // Elsewhere the text is cut, and a cut state is refused with nothing changed.
    EXPECT_EQ(out.result, wavelab ? Steinberg::kResultOk : Steinberg::kResultFalse);
    ExpectStateValues(plugin, wavelab);
    // For the other hosts the update must not be called at all, which is more than a bypass of 0.
    EXPECT_EQ(out.bypass, wavelab ? std::optional<int32_t>(1) : std::nullopt);
  }
}

}  // namespace
}  // namespace presets_test
