// The VST2 bank reader against banks laid out as VST2 hosts wrote them: every bank version
// carries the plug-in ID, its version and the program count; version 1 and later add the
// current program and 124 reserved bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/vst3/Vst2State.h"
#include "platform/vst3/memorystream.h"

using namespace Steinberg;
using Steinberg::Vst::VST2::State;
using Steinberg::Vst::VST2::tryVst2StateLoad;

namespace {

using Bytes = std::vector<uint8>;

constexpr int32 kId = 0x4B4D3731;  // "KM71"
constexpr int32 kFxVersion = 30027;
constexpr int32 kCurrentProgram = 3;

void AppendBE(Bytes& bytes, uint32 value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8>(value >> shift));
}
void AppendTag(Bytes& bytes, const char* tag) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8>(tag[i]));
}

// One float program ("FxCk") with the values 0.5 and 1.0.
void AppendFloatProgram(Bytes& bytes) {
  AppendTag(bytes, "CcnK");
  AppendBE(bytes, 0);
  AppendTag(bytes, "FxCk");
  AppendBE(bytes, 1);
  AppendBE(bytes, static_cast<uint32>(kId));
  AppendBE(bytes, 1);
  AppendBE(bytes, 2);
  const char name[28] = "Program";
  bytes.insert(bytes.end(), name, name + sizeof(name));
  AppendBE(bytes, 0x3F000000);
  AppendBE(bytes, 0x3F800000);
}

const Bytes kChunk = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};

// A bank as the SDK writes and reads it. numPrograms float programs follow an "FxBk" header;
// an "FBCh" header is followed by kChunk whatever numPrograms says.
Bytes Bank(const char* fxMagic, int32 version, int32 numPrograms) {
  Bytes bytes;
  AppendTag(bytes, "CcnK");
  AppendBE(bytes, 0);
  AppendTag(bytes, fxMagic);
  AppendBE(bytes, static_cast<uint32>(version));
  AppendBE(bytes, static_cast<uint32>(kId));
  AppendBE(bytes, static_cast<uint32>(kFxVersion));
  AppendBE(bytes, static_cast<uint32>(numPrograms));
  if (version >= 1) {
    AppendBE(bytes, static_cast<uint32>(kCurrentProgram));
    bytes.insert(bytes.end(), 124, 0x55);  // reserved: contents must not matter
  }
  if (std::strcmp(fxMagic, "FxBk") == 0) {
    for (int32 i = 0; i < numPrograms; ++i) AppendFloatProgram(bytes);
  } else {
    AppendBE(bytes, static_cast<uint32>(kChunk.size()));
    bytes.insert(bytes.end(), kChunk.begin(), kChunk.end());
  }
  return bytes;
}

struct BankCase {
  const char* fxMagic;
  int32 version;
  int32 numPrograms;
};

std::string CaseText(const BankCase& c) {
  return std::string(c.fxMagic) + "_version" + std::to_string(c.version) + "_programs" +
         std::to_string(c.numPrograms);
}
void PrintTo(const BankCase& c, std::ostream* os) { *os << CaseText(c); }
std::string CaseName(const ::testing::TestParamInfo<BankCase>& info) {
  return CaseText(info.param);
}

class Vst2Bank : public ::testing::TestWithParam<BankCase> {};

// Version 0 and version 2 banks of both kinds load alike; a bank without programs is refused.
TEST_P(Vst2Bank, ReadAsTheSdkReadsIt) {
  const BankCase& c = GetParam();
  MemoryStream stream(Bank(c.fxMagic, c.version, c.numPrograms));
  const std::optional<State> state = tryVst2StateLoad(stream, kId);
  if (c.numPrograms < 1) {
    EXPECT_FALSE(state.has_value());
    return;
  }
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->fxUniqueID, kId);
  EXPECT_EQ(state->fxVersion, kFxVersion);
  EXPECT_EQ(state->currentProgram, c.version >= 1 ? kCurrentProgram : 0);
  EXPECT_FALSE(state->isBypassed);
  if (std::strcmp(c.fxMagic, "FxBk") == 0) {
    EXPECT_TRUE(state->chunk.empty());
    ASSERT_EQ(state->programs.size(), static_cast<size_t>(c.numPrograms));
    EXPECT_EQ(state->programs[0].name, "Program");
    EXPECT_EQ(state->programs[0].values, (std::vector<float>{0.5f, 1.0f}));
  } else {
    EXPECT_TRUE(state->programs.empty());
    EXPECT_EQ(state->chunk, kChunk);
  }
  // Nothing was left unread: the reader took exactly the bank's fields.
  EXPECT_EQ(stream.Position(), static_cast<int64>(stream.Bytes().size()));
}

INSTANTIATE_TEST_SUITE_P(Layouts, Vst2Bank,
                         ::testing::Values(BankCase{"FxBk", 0, 0}, BankCase{"FxBk", 0, 1},
                                           BankCase{"FxBk", 2, 0}, BankCase{"FxBk", 2, 1},
                                           BankCase{"FBCh", 0, 0}, BankCase{"FBCh", 0, 1},
                                           BankCase{"FBCh", 2, 0}, BankCase{"FBCh", 2, 1}),
                         CaseName);

// The ID in the bank header is checked in every version, not only from version 1 on.
TEST(Vst2BankId, AnotherPluginsBankIsRefusedInEveryVersion) {
  for (int32 version : {0, 2}) {
    SCOPED_TRACE(version);
    MemoryStream stream(Bank("FBCh", version, 1));
    EXPECT_FALSE(tryVst2StateLoad(stream, kId + 1).has_value());
  }
}

}  // namespace
