// The plug-in object in-process: parameters, factory presets, construction, the block frame,
// latency, the parameter-change handler and the idle handler without an editor.

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "plugin/GainMatch.h"
#include "presets/XmlPresetChunk.h"
#include "tests/plugin/plugin_fixture.h"

namespace {

using iplug::IParam;
using plugtest::MakeTestPlug;
using plugtest::ScopedDataHome;

// What one parameter must report. An empty texts list means that the parameter has no named
// values, because the list's size is compared as well.
struct ParamRow {
  int index;
  const char* name;
  IParam::EParamType type;
  double min, max, step, defaultValue;
  const char* label;
  const char* group;
  bool canAutomate;
  int precision;
  std::vector<const char*> texts;
};

// Used twice: as the expected values of the parameter test, and in the preset test as the list of
// defaults to return to. A new parameter needs a row here, since both loops visit only the
// parameters in this table.
const ParamRow kParamRows[] = {
    {kGuiScale, "GUI Scale", IParam::kTypeDouble, 0.5, 3.0, 0.01, 1.0, "", "GUI", false, 2, {}},
    {kTooltips,
     "Toggle Tooltips",
     IParam::kTypeEnum,
     0,
     1,
     1,
     1,
     "",
     "GUI",
     false,
     0,
     {"Off", "On"}},
    {kMeasureMode,
     "Measurement Mode",
     IParam::kTypeEnum,
     0,
     4,
     1,
     0,
     "",
     "Analyzer",
     true,
     0,
     {"EBU IL", "EBU SL Max", "RMS IL", "RMS SL Max", "Dialog"}},
    {kSync, "Sync Off/On", IParam::kTypeEnum, 0, 1, 1, 1, "", "DAW", true, 0, {"off", "on"}},
    {kMono, "Mono Off/On", IParam::kTypeEnum, 0, 1, 1, 0, "", "Processing", true, 0, {"off", "on"}},
    {kMatchMode,
     "MatchMode relative/absolute",
     IParam::kTypeEnum,
     0,
     1,
     1,
     0,
     "",
     "Processing",
     true,
     0,
     {"relative", "absolute"}},
    {kTargetLevel,
     "Target Level",
     IParam::kTypeDouble,
     -72,
     0,
     0.1,
     -23,
     "LUFS",
     "Analyzer",
     true,
     1,
     {}},
    {kCeiling,
     "TP Ceiling",
     IParam::kTypeDouble,
     -24,
     0,
     0.1,
     -1,
     "dBTP",
     "Processing",
     true,
     1,
     {}},
    {kMatchGain,
     "Match Gain",
     IParam::kTypeDouble,
     -60,
     60,
     0.1,
     0,
     "LU",
     "Processing",
     true,
     1,
     {}},
    {kLimiter,
     "Limiter off/on",
     IParam::kTypeEnum,
     0,
     1,
     1,
     1,
     "",
     "Processing",
     true,
     0,
     {"off", "on"}},
    {kBypass,
     "Bypass off/on",
     IParam::kTypeEnum,
     0,
     1,
     1,
     0,
     "",
     "Processing",
     true,
     0,
     {"off", "on"}},
    {kResetMeter, "Reset Meter", IParam::kTypeInt, 0, 1, 1, 0, "", "Analyzer", true, 0, {}},
    {kGainMatch, "Gain Match", IParam::kTypeInt, 0, 1, 1, 0, "", "Analyzer", true, 0, {}},
    {kUpdateCheck,
     "Online Update Check",
     IParam::kTypeEnum,
     0,
     1,
     1,
     1,
     "",
     "GUI",
     false,
     0,
     {"Off", "On"}},
};

// The data folder is a member, so it exists before a test body builds its first plug-in and
// outlives the plug-ins local to that body. Settings and default presets thus come from an empty
// folder, not from the user's own.
class PluginObject : public ::testing::Test {
 protected:
  ScopedDataHome mHome;
};

TEST_F(PluginObject, ConfigurationAsTheFrameworkSeesIt) {
  auto plug = MakeTestPlug();
  EXPECT_STREQ(plug->GetPluginName(), "Quelvarin3");
  EXPECT_STREQ(plug->GetProductName(), "Quelvarin3");
  EXPECT_STREQ(plug->GetMfrName(), "Kelmorvast");
  // The version packed into one number: 3 in the upper half, then 0 and 0x1B = 27 in the two low
  // bytes, for 3.0.27.
  EXPECT_EQ(plug->GetPluginVersion(false), 0x0003001B);
  EXPECT_EQ(plug->GetUniqueID(), 0x4B4D3731);  // 'KM71'
  EXPECT_EQ(plug->GetMfrID(), 0x4B4D5A58);     // 'KMZX'
  EXPECT_STREQ(plug->GetChannelIOStr(), "1-1 2-2");
  EXPECT_STREQ(plug->GetBundleID(), "com.Kelmorvast.vst3.Quelvarin3");
  EXPECT_TRUE(plug->DoesStateChunks());
  EXPECT_TRUE(plug->HasUI());
  EXPECT_EQ(plug->GetEditorWidth(), 624);
  EXPECT_EQ(plug->GetEditorHeight(), 500);
  EXPECT_EQ(plug->NPresets(), 1);
  // Construction alone reports no latency. The limiter's 127 samples show up only after the host's
  // initialisation.
  EXPECT_EQ(plug->HostLatency(), 0);
}

TEST_F(PluginObject, FourteenParametersAsTabulated) {
  auto plug = MakeTestPlug();
  ASSERT_EQ(plug->NParams(), kNumParams);
  for (const ParamRow& row : kParamRows) {
    SCOPED_TRACE(row.name);
    const IParam* p = plug->GetParam(row.index);
    EXPECT_STREQ(p->GetName(), row.name);
    EXPECT_EQ(p->Type(), row.type);
    EXPECT_EQ(p->Unit(), IParam::kUnitCustom);
    EXPECT_DOUBLE_EQ(p->GetMin(), row.min);
    EXPECT_DOUBLE_EQ(p->GetMax(), row.max);
    EXPECT_DOUBLE_EQ(p->GetStep(), row.step);
    EXPECT_DOUBLE_EQ(p->GetDefault(), row.defaultValue);
    EXPECT_DOUBLE_EQ(p->Value(), row.defaultValue);
    EXPECT_STREQ(p->GetLabel(), row.label);
    EXPECT_STREQ(p->GetGroup(), row.group);
    EXPECT_EQ(p->GetCanAutomate(), row.canAutomate);
    // Enum and integer parameters move in steps, while the double ones count as continuous even
    // though they have a step size.
    EXPECT_EQ(p->GetStepped(), row.type != IParam::kTypeDouble);
    EXPECT_EQ(p->GetDisplayPrecision(), row.precision);
    ASSERT_EQ(p->NDisplayTexts(), static_cast<int>(row.texts.size()));
    for (size_t i = 0; i < row.texts.size(); ++i) {
      // Starts at -1, which is no item's value, so the check below also proves that the call
      // filled it in. Each text's value is its position in the list.
      double value = -1;
      EXPECT_STREQ(p->GetDisplayTextAtIdx(static_cast<int>(i), &value), row.texts[i]);
      EXPECT_EQ(value, static_cast<double>(i));
    }
  }
}

TEST_F(PluginObject, DisplayTexts) {
  auto plug = MakeTestPlug();
  struct DisplayCase {
    int index;
    double value;
    const char* text;
  };
  const DisplayCase cases[] = {
      {kGuiScale, 1.0, "1.00"},
      {kGuiScale, 2.345, "2.35"},
      {kTargetLevel, -23.0, "-23.0"},
      {kCeiling, -0.1, "-0.1"},
      {kMatchGain, 0.0, "0.0"},
      {kMatchGain, -3.04, "-3.0"},
      {kMeasureMode, 1, "EBU SL Max"},
      {kMeasureMode, 4, "Dialog"},
      {kResetMeter, 1, "1"},
      {kGainMatch, 0, "0"},
      {kTooltips, 1, "On"},
      {kLimiter, 0, "off"},
      {kMatchMode, 1, "absolute"},
      {kUpdateCheck, 0, "Off"},
  };
  // The value is passed in real units (the false argument), not as a normalised 0 to 1 position.
  // The text has the parameter's number of decimals, so -3.04 reads "-3.0" at one decimal.
  for (const DisplayCase& c : cases) {
    WDL_String text;
    plug->GetParam(c.index)->GetDisplay(c.value, false, text);
    EXPECT_STREQ(text.Get(), c.text) << plug->GetParam(c.index)->GetName() << " " << c.value;
  }
}

TEST_F(PluginObject, TypedValues) {
  auto plug = MakeTestPlug();
  struct TypedCase {
    int index;
    const char* text;
    double value;
  };
  // Numbers are read with the k notation first and then clamped to the parameter's range: "2K" is
  // 2000 and becomes 60 for the match gain, while "-0.01k" is -10 and stays. A value in range is
  // not snapped to the step, so 1.234 survives a step of 0.01. Enum texts must match exactly, case
  // included, and whatever does not match gives item 0, even the digit "1". The integer parameter
  // rounds 0.6 to 1.
  const TypedCase cases[] = {
      {kMatchGain, "2K", 60.0},          {kTargetLevel, "-0.5k", -72.0},
      {kTargetLevel, "-1k5", -72.0},     {kTargetLevel, "-0.01k", -10.0},
      {kMatchGain, "2K5k", 60.0},        {kMeasureMode, "EBU SL Max", 1.0},
      {kMeasureMode, "ebu sl max", 0.0}, {kMeasureMode, "1", 0.0},
      {kResetMeter, "0.6", 1.0},         {kCeiling, "\u22121.5", -1.5},
      {kGuiScale, "1.234", 1.234},       {kLimiter, "on", 1.0},
      {kMeasureMode, "abc", 0.0},        {kTargetLevel, "2k5", 0.0},
  };
  for (const TypedCase& c : cases) {
    double value = 99.0;
    EXPECT_TRUE(plug->GetParam(c.index)->StringToValue(c.text, value)) << c.text;
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
  }
  // A number parameter takes no value from a text without a number.
  for (int index : {kTargetLevel, kCeiling, kMatchGain, kGuiScale}) {
    // A refused text must leave the caller's value alone, hence a start value that no parse would
    // give.
    double value = 99.0;
    EXPECT_FALSE(plug->GetParam(index)->StringToValue("abc", value)) << index;
    EXPECT_EQ(value, 99.0);
  }
}

TEST_F(PluginObject, FactoryPresetsInOrderWithEveryOtherParameterAtItsDefault) {
  struct PresetRow {
    const char* name;
    int mode;
    double target, ceiling;
  };
  const PresetRow rows[] = {
      {"Init", 0, -23, -1},
      {"EBU IL -23 LUFS -1TP", 0, -23, -1},
      {"EBU IL -20LUFS -1TP", 0, -20, -1},
      {"EBU IL -18LUFS -1TP", 0, -18, -1},
      {"EBU IL -16LUFS -1TP", 0, -16, -1},
      {"EBU IL -14LUFS -1TP", 0, -14, -1},
      {"EBU IL -12LUFS -1TP", 0, -12, -1},
      {"EBU IL -10LUFS -1TP", 0, -10, -1},
      {"EBU SL Max -23LUFS -1TP", 1, -23, -1},
      {"EBU SL Max -20LUFS -1TP", 1, -20, -1},
      {"EBU SL Max -14LUFS -1TP", 1, -14, -1},
      {"EBU SL Max -12LUFS -1TP", 1, -12, -1},
      {"EBU R128 IL", 0, -23, -1},
      {"BS1770-4 IL", 0, -24, -2},
      {"ATSC A/85 IL", 0, -24, -2},
      {"TRB-32 IL", 0, -24, -2},
      {"RMS IL -20dBFS -0.1TP", 2, -20, -0.1},
      {"RMS IL -14dBFS -0.1TP", 2, -14, -0.1},
      {"RMS IL -12dBFS -0.1TP", 2, -12, -0.1},
      {"RMS IL -10dBFS -0.1TP", 2, -10, -0.1},
      {"Amazon Alexa", 0, -14, -2},
      {"Podcast", 0, -15, -1},
      {"YouTube", 0, -14, -1},
      {"iTunes", 0, -16, -1},
      {"Spotify", 0, -14, -1},
      {"Spotify Loud", 0, -11, -2},
      {"Spotify Quiet", 0, -23, -1},
      {"Tidal", 0, -14, -1},
      {"Replay Gain", 0, -14, -1},
      {"Pandora", 0, -16, -1},
      {"Netflix 2017", 0, -21, -2},
      {"ACX Audiobook", 0, -18, -3},
      {"AES Streaming", 0, -16, -1},
      {"Dialog", 4, -24, -2},
      {"Netflix 2019", 4, -27, -2},
  };
  auto plug = MakeTestPlug();
  const auto& presets = plug->mPresetLists.mFactoryPresets;
  // Must stop the test on failure, because the loop below uses the same index for rows, which has
  // exactly 35 entries.
  ASSERT_EQ(presets.GetSize(), 35);
  // A second instance takes the chunks, so applying them cannot disturb the preset list that is
  // being read.
  auto reader = MakeTestPlug();
  for (int i = 0; i < presets.GetSize(); ++i) {
    const PresetRow& row = rows[i];
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(presets.Get(i)->mName, row.name);
    // Move every parameter away from its default, then apply the preset's chunk.
    for (const ParamRow& p : kParamRows)
      reader->GetParam(p.index)->Set(p.defaultValue == p.max ? p.min : p.max);
    // The return value is the position after the data that was read, so a result above zero means
    // the chunk was accepted. Because each parameter was moved first (the target from -23 to 0,
    // the sync switch from 1 to 0), a value that the chunk failed to set would show up below.
    ASSERT_GT(reader->UnserializeState(presets.Get(i)->mChunk, 0), 0);
    for (const ParamRow& p : kParamRows) {
      // A preset decides only mode, target and ceiling. Everything else must come back to its
      // default, the GUI scale and the momentary buttons included.
      double expected = p.index == kMeasureMode   ? row.mode
                        : p.index == kTargetLevel ? row.target
                        : p.index == kCeiling     ? row.ceiling
                                                  : p.defaultValue;
      EXPECT_DOUBLE_EQ(reader->Value(p.index), expected) << p.name;
    }
  }
  // The framework's one slot holds "Init" with the defaults.
  ASSERT_EQ(plug->NPresets(), 1);
  EXPECT_STREQ(plug->GetPresetName(0), "Init");
  EXPECT_TRUE(plug->GetPreset(0)->mInitialized);
  EXPECT_TRUE(plug->GetPreset(0)->mChunk.IsEqual(presets.Get(0)->mChunk));
}

TEST_F(PluginObject, FixedGuiScaleIsMenuOnly) {
  auto plug = MakeTestPlug();
  ASSERT_EQ(plug->mMenuParams.GetSize(), 1);
  EXPECT_EQ(plug->mMenuParamTagBase, 27);
  const IParam* fixed = plug->mMenuParams.Get(0);
  EXPECT_STREQ(fixed->GetName(), "Fixed GUI Scale");
  EXPECT_EQ(fixed->Type(), IParam::kTypeEnum);
  EXPECT_EQ(fixed->NDisplayTexts(), 11);
  // The value is an item number, not a scale: item 2 is "100%", the same as the GUI Scale default
  // of 1.0.
  EXPECT_EQ(fixed->Value(), 2.0);
  EXPECT_STREQ(fixed->GetDisplayText(2), "100%");
  EXPECT_STREQ(fixed->GetDisplayText(0), "50%");
  EXPECT_STREQ(fixed->GetDisplayText(10), "300%");
  for (int i = 0; i < plug->NParams(); ++i)
    EXPECT_STRNE(plug->GetParam(i)->GetName(), "Fixed GUI Scale");
}

TEST_F(PluginObject, HasUiZeroInSettingsOffersNoEditor) {
  std::filesystem::create_directories(mHome.PluginFolder());
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // constructor below reads it. Written after construction, it would come too late.
  std::ofstream(mHome.PluginFolder() + "/plugin.ini") << "[GUI]\nHasUI=0\n";
  auto plug = MakeTestPlug();
  EXPECT_FALSE(plug->HasUI());
  // It still processes audio.
  plug->Setup(48000, 512);
  std::vector<double> l, r;
  plugtest::Sine(l, r, 0.1, 48000, 1000, -20);
  // With the limiter on, the output would lag by its 127 samples and index 100 could not be
  // compared with the input. Switched off, the signal passes at the same index and unchanged.
  plug->EditorChange(kLimiter, 0);
  std::vector<double> expected = l;
  plug->Process(l, r, 512);
  EXPECT_DOUBLE_EQ(l[100], expected[100]);
}

TEST_F(PluginObject, DefaultPresetGuiScaleReachesTheMirrorAtOnce) {
  {
    auto writer = MakeTestPlug();
    // Set() changes only the parameter object and does not run the change handler. That is enough
    // here, because the saved preset takes its values from the parameters.
    writer->GetParam(kGuiScale)->Set(2.0);
    writer->GetParam(kTargetLevel)->Set(-16.0);
    ASSERT_TRUE(writer->SaveDefaultPreset(*writer, writer->mPresetPath.Get()));
  }
  // The constructor loads the default preset that the first instance left in the shared folder.
  // Parameters take all its values, but of the mirrors (the plain members the plug-in works from)
  // only the GUI scale follows this early.
  auto plug = MakeTestPlug();
  EXPECT_DOUBLE_EQ(plug->mGuiScale, 2.0);
  EXPECT_DOUBLE_EQ(plug->Value(kTargetLevel), -16.0);
  // The other mirrors follow at the host's initialisation.
  EXPECT_DOUBLE_EQ(plug->mTargetLevel, -23.0);
  plug->HostInitialise("plugin-host");
  EXPECT_DOUBLE_EQ(plug->mTargetLevel, -16.0);
}

TEST_F(PluginObject, InstancesAreConstructedOneAtATime) {
  std::atomic<bool> made{false};
  Quelvarin3* plug = nullptr;
  std::thread creator;
  {
    // The mutex is recursive, so this thread could still pass it while holding it. The competing
    // construction has to run on another thread to be blocked.
    std::lock_guard<std::recursive_mutex> hold(PlugCreationMutex());
    creator = std::thread([&] {
      plug = MakePlug(iplug::InstanceInfo{});
      made = true;
    });
    // Gives the other thread time to reach the lock. On a slow machine it may not have got there
    // yet, and then the check passes without proving much, but it cannot fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(made) << "an instance was constructed while another construction held the lock";
  }
  // After the join the plain pointer can be read without a lock, since the thread's writes are
  // complete and visible.
  creator.join();
  ASSERT_TRUE(made);
  plug->release();

  // Several threads at once all get their instance.
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes only its own element and the vector never
  // reallocates under them.
  std::vector<Quelvarin3*> plugs(4, nullptr);
  for (size_t i = 0; i < plugs.size(); ++i)
    threads.emplace_back([&, i] { plugs[i] = MakePlug(iplug::InstanceInfo{}); });
  for (auto& t : threads) t.join();
  for (Quelvarin3* p : plugs) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->NParams(), kNumParams);
    p->release();
  }
}

TEST_F(PluginObject, MeterTickEveryHundredMilliseconds) {
  auto plug = MakeTestPlug();
  plug->Setup(48000, 512);
  // A tenth of a second in frames: 48000 / 10.
  EXPECT_EQ(plug->mMeterTickSamples, 4800);
  std::vector<double> l(512, 0.0), r(512, 0.0);
  // Nine blocks make 4608 frames, still short of 4800.
  for (int block = 1; block <= 9; ++block) {
    plug->Process(l, r, 512);
    EXPECT_FALSE(plug->mMeterTick) << block;
  }
  plug->Process(l, r, 512);  // 5120 frames
  EXPECT_TRUE(plug->mMeterTick);
  // The remainder is carried over, 5120 - 4800 = 320, so the ticks keep their average rate
  // although block ends do not fall on the period.
  EXPECT_EQ(plug->mMeterTickCounter, 320);

  auto longBlocks = MakeTestPlug();
  longBlocks->Setup(44100, 8192);
  EXPECT_EQ(longBlocks->mMeterTickSamples, 4410);
  std::vector<double> bl(8192, 0.0), br(8192, 0.0);
  longBlocks->Process(bl, br, 8192);
  EXPECT_TRUE(longBlocks->mMeterTick);
  // A single block longer than the period: 8192 - 4410 = 3782 frames are carried over.
  EXPECT_EQ(longBlocks->mMeterTickCounter, 3782);
}

TEST_F(PluginObject, ResetRebuildsOnlyOnANewRateOrBlockSize) {
  auto plug = MakeTestPlug();
  plug->SetTransport(true);
  plug->Setup(48000, 512);
  std::vector<double> l, r;
  plugtest::Sine(l, r, 1.0, 48000, 1000, -20);
  plug->Process(l, r, 512);
  const int blocks = plug->GatedBlocks();
  ASSERT_GT(blocks, 0);
  // Setup ends in OnReset. With the rate and block size unchanged the measurement must survive, so
  // a host that resets between passes does not wipe the meters.
  plug->Setup(48000, 512);
  EXPECT_EQ(plug->GatedBlocks(), blocks);
  // Here only the block size differs, and that alone is enough to rebuild and clear the
  // measurement.
  plug->Setup(48000, 1024);
  EXPECT_EQ(plug->GatedBlocks(), 0);
  EXPECT_EQ(plug->mBlockSize, 1024);
}

struct LatencyCase {
  const char* host;  // null: no IHostApplication
  int afterInit;     // what the host knows right after the kReset pass
  int afterIdle;     // after one idle tick
  int afterBlock;    // after one audio block
};

// The framework's start-up rate and block size: the reset rebuilds and reports nothing, so
// only the host's initialisation, idle tick and block tell the host.
TEST_F(PluginObject, LatencyAsHostsLearnIt) {
  // The pending latency is 127 for every host, and only the moment of delivery differs. The Studio
  // One name gets it during initialisation, ProTools only from within an audio block, and the
  // other named hosts at the idle tick.
  const LatencyCase cases[] = {
      {"plugin-host", 0, 127, 127}, {"Studio One (PreSonus)", 127, 127, 127},
      {"ProTools", 0, 0, 127},      {"Ardour", 0, 127, 127},
      {nullptr, 127, 127, 127},  // stored at once without a restart request
  };
  for (const LatencyCase& c : cases) {
    SCOPED_TRACE(c.host ? c.host : "(no host application)");
    auto plug = MakeTestPlug();
    plug->Setup(44100, 1024);
    plug->HostInitialise(c.host);
    // Checked before the delivery, to separate a wrong latency from one that is right but not yet
    // passed on.
    EXPECT_EQ(plug->mPendingLatency, 127);
    EXPECT_EQ(plug->HostLatency(), c.afterInit);
    plug->OnIdle();
    EXPECT_EQ(plug->HostLatency(), c.afterIdle);
    std::vector<double> l(512, 0.0), r(512, 0.0);
    plug->Process(l, r, 512);
    EXPECT_EQ(plug->HostLatency(), c.afterBlock);
  }
}

TEST_F(PluginObject, LimiterSwitchChangesTheLatency) {
  for (const char* host : {"plugin-host", "presonus", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(host ? host : "(no host application)");
    // A host that never named itself reads the latency whenever it asks: stored at once.
    const bool atOnce = !host || std::string(host) == "presonus";
    auto plug = MakeTestPlug();
    plug->Setup(48000, 512);
    plug->HostInitialise(host);
    // Brings every host to the same starting point, 127 samples known, whichever way it learns of
    // a change.
    plug->OnIdle();
    ASSERT_EQ(plug->HostLatency(), 127);
    plug->EditorChange(kLimiter, 0);
    // The processing switches over at once, while the host may go on using the old number until
    // the next idle tick.
    EXPECT_EQ(plug->mDspLatency, 0);
    EXPECT_EQ(plug->HostLatency(), atOnce ? 0 : 127);
    plug->OnIdle();
    EXPECT_EQ(plug->HostLatency(), 0);
    // The same in the other direction, this time as a change from the host: 0 stays visible until
    // the idle tick unless the host is served at once.
    plug->HostChange(kLimiter, 1);
    EXPECT_EQ(plug->HostLatency(), atOnce ? 127 : 0);
    plug->OnIdle();
    EXPECT_EQ(plug->HostLatency(), 127);
  }
}

TEST_F(PluginObject, HostCannotChangeTheEditorSettings) {
  auto plug = MakeTestPlug();
  plug->HostInitialise("plugin-host");
  for (int index : {kGuiScale, kTooltips, kUpdateCheck}) {
    const IParam* p = plug->GetParam(index);
    // Moves each setting to a value it does not have: the scale from 1.0 to 3.0, the two switches
    // from 1 to 0. HostChange writes the parameter object itself, so the checks below look at the
    // mirrors.
    plug->HostChange(index, p->GetDefault() == p->GetMax() ? p->GetMin() : p->GetMax());
  }
  EXPECT_DOUBLE_EQ(plug->mGuiScale, 1.0);
  EXPECT_FALSE(plug->mGuiResizePending);
  EXPECT_EQ(plug->mTooltips, 1);
  EXPECT_EQ(plug->mUpdateCheck, 1);
  // The same values from the editor take effect.
  plug->EditorChange(kGuiScale, 2.0);
  plug->EditorChange(kTooltips, 0);
  plug->EditorChange(kUpdateCheck, 0);
  EXPECT_DOUBLE_EQ(plug->mGuiScale, 2.0);
  // The handler only notes that a resize is due. Carrying it out is left to the idle handler.
  EXPECT_TRUE(plug->mGuiResizePending);
  EXPECT_EQ(plug->mTooltips, 0);
  EXPECT_EQ(plug->mUpdateCheck, 0);
  // The host still changes the automatable ones.
  plug->HostChange(kTargetLevel, -16.0);
  plug->HostChange(kMono, 1);
  EXPECT_DOUBLE_EQ(plug->mTargetLevel, -16.0);
  EXPECT_EQ(plug->mMono, 1);
}

// Both buttons are numbers that go to 1 and back. The action belongs to the step from 0 to 1, so
// repeating a 1 does nothing and a 0 only arms the button again.
TEST_F(PluginObject, MomentaryButtonsActOnceOnZeroToOne) {
  auto plug = MakeTestPlug();
  plug->SetTransport(true);
  plug->Setup(48000, 512);
  plug->HostInitialise("plugin-host");
  std::vector<double> l, r;
  plugtest::Sine(l, r, 1.0, 48000, 1000, -20);
  // Works on copies, because Process writes its output over the input and a second run would
  // otherwise measure an already processed signal.
  auto measure = [&] {
    auto a = l, b = r;
    plug->Process(a, b, 512);
  };
  measure();
  ASSERT_GT(plug->GatedBlocks(), 0);
  plug->HostChange(kResetMeter, 1);
  EXPECT_EQ(plug->GatedBlocks(), 0);
  EXPECT_TRUE(plug->mEditorRefreshPending);
  EXPECT_TRUE(plug->mResetButtonTestPending);
  measure();
  plug->HostChange(kResetMeter, 1);  // held: no second reset
  // A second reset would have cleared the blocks measured since the first one.
  EXPECT_GT(plug->GatedBlocks(), 0);
  plug->HostChange(kResetMeter, 0);
  EXPECT_GT(plug->GatedBlocks(), 0);
  // The 0 sent above re-armed the button, so this 1 acts again, now from the editor.
  plug->EditorChange(kResetMeter, 1);
  EXPECT_EQ(plug->GatedBlocks(), 0);

  // Gain Match: once on 0 -> 1, and the meters restart.
  plug->EditorChange(kResetMeter, 0);
  measure();
  // About -20 LUFS; the blocks of the filling window after the reset pull it a little lower.
  const double measured = RoundToTenth(plug->mLoudnessMeter.mIntegrator.mLoudness);
  ASSERT_NEAR(measured, -20.0, 1.0);
  plug->EditorChange(kGainMatch, 1);
  // Relative mode with a current gain of 0, so the result is simply target minus measured level.
  // The level had to be read beforehand, because the match itself clears the meter.
  EXPECT_NEAR(plug->Value(kMatchGain), -23.0 - measured, 1e-9);
  // From the editor, the parameter and the mirror change together, with no idle tick between them.
  EXPECT_NEAR(plug->mMatchGain, -23.0 - measured, 1e-9);
  EXPECT_EQ(plug->GatedBlocks(), 0);
  measure();
  plug->EditorChange(kGainMatch, 1);  // held: no second match
  EXPECT_NEAR(plug->mMatchGain, -23.0 - measured, 1e-9);
  EXPECT_GT(plug->GatedBlocks(), 0);
}

TEST_F(PluginObject, GainMatchOnTheAudioThreadReachesTheParameterAtTheNextIdle) {
  auto plug = MakeTestPlug();
  plug->SetTransport(true);
  plug->Setup(48000, 512);
  plug->HostInitialise("plugin-host");
  std::vector<double> l, r;
  // Twenty seconds, so that the few low blocks at the start no longer move the rounded loudness.
  // The next check needs exactly -20.0, where the one-second test allows a whole unit of
  // difference.
  plugtest::Sine(l, r, 20.0, 48000, 1000, -20);
  plug->Process(l, r, 512);
  ASSERT_DOUBLE_EQ(RoundToTenth(plug->mLoudnessMeter.mIntegrator.mLoudness), -20.0);
  plug->HostChange(kGainMatch, 1);
  EXPECT_NEAR(plug->mMatchGain, -3.0, 1e-9);  // the audio path applies it at once
  // A host change runs as part of the audio block, so the parameter is left as it was and only
  // marked as pending. Until the idle tick the mirror holds the true gain.
  EXPECT_DOUBLE_EQ(plug->Value(kMatchGain), 0.0);
  EXPECT_TRUE(plug->mMatchGainPending);
  EXPECT_EQ(plug->GatedBlocks(), 0);
  plug->OnIdle();  // no editor open
  EXPECT_FALSE(plug->mMatchGainPending);
  EXPECT_NEAR(plug->Value(kMatchGain), -3.0, 1e-9);
}

TEST_F(PluginObject, GainMatchClampsAndIgnoresMissingMeasurements) {
  auto plug = MakeTestPlug();
  plug->SetTransport(true);
  plug->Setup(48000, 512);
  plug->HostInitialise("plugin-host");
  plug->EditorChange(kGainMatch, 1);  // nothing measured yet
  // Without a gated block ComputeMatchGain refuses, so the gain keeps its old value.
  EXPECT_DOUBLE_EQ(plug->Value(kMatchGain), 0.0);
  // Puts the button back to 0. Without this, the later 1 would count as held and no match would
  // run.
  plug->EditorChange(kGainMatch, 0);

  // A quiet sine (-64 dBFS, about -64 LUFS) towards 0 LUFS asks for about +64 LU: clamped to 60.
  plug->EditorChange(kLimiter, 0);
  plug->EditorChange(kTargetLevel, 0.0);
  // In absolute mode a gain left from an earlier match has no part in the result. The sine at
  // about -64 is quiet enough to ask for more than 60 but still lies above the -70 gate, below
  // which nothing would be matched.
  plug->EditorChange(kMatchMode, 1);
  std::vector<double> l, r;
  plugtest::Sine(l, r, 2.0, 48000, 1000, -64);
  plug->Process(l, r, 512);
  plug->EditorChange(kGainMatch, 1);
  // ComputeMatchGain does not limit its result. The bound of 60 comes from the parameter's range,
  // and the mirror has to take the clamped value too.
  EXPECT_DOUBLE_EQ(plug->Value(kMatchGain), 60.0);
  EXPECT_DOUBLE_EQ(plug->mMatchGain, 60.0);
  // The same on the audio thread.
  plug->EditorChange(kGainMatch, 0);
  // Clears the gain of 60 from the first half, so that the 60 expected below can only come from
  // the second match.
  plug->EditorChange(kMatchGain, 0.0);
  // The signal is made anew because the first run replaced it with its output.
  plugtest::Sine(l, r, 2.0, 48000, 1000, -64);
  plug->Process(l, r, 512);
  plug->HostChange(kGainMatch, 1);
  EXPECT_DOUBLE_EQ(plug->mMatchGain, 60.0);
  plug->OnIdle();
  EXPECT_DOUBLE_EQ(plug->Value(kMatchGain), 60.0);
}

TEST_F(PluginObject, CeilingChangeRestartsTheLimiter) {
  auto plug = MakeTestPlug();
  plug->SetTransport(true);
  plug->Setup(48000, 512);
  plug->HostInitialise("plugin-host");
  std::vector<double> l, r;
  plugtest::Sine(l, r, 0.5, 48000, 1000, 0);
  plug->Process(l, r, 512);
  // Makes sure there is a peak to lose. Otherwise the zero expected after the restart would prove
  // nothing.
  ASSERT_GT(plug->mLimiter.mTruePeakMeters[0].mMax, 0.0);
  plug->HostChange(kCeiling, -1.0);  // unchanged: nothing restarts
  EXPECT_GT(plug->mLimiter.mTruePeakMeters[0].mMax, 0.0);
  plug->HostChange(kCeiling, -6.0);
  EXPECT_DOUBLE_EQ(plug->mCeiling, -6.0);
  // The handler compares the new ceiling with its mirror and restarts only on a difference, which
  // also clears the peak held from the old setting.
  EXPECT_EQ(plug->mLimiter.mTruePeakMeters[0].mMax, 0.0);
  // The output then stays under the new ceiling.
  plugtest::Sine(l, r, 0.5, 48000, 997, 0);
  plug->Process(l, r, 512);
  double peak = 0.0;
  // Skips the first 2000 samples, about 42 ms, to leave out the limiter's start after the change.
  // The limit below allows 0.05 dB above the ceiling.
  for (size_t i = 2000; i < l.size(); ++i) peak = std::max(peak, std::fabs(l[i]));
  EXPECT_LE(20.0 * std::log10(peak), -6.0 + 0.05);
}

TEST_F(PluginObject, EditorActionsWithoutAnEditorOnlyRunTheLatencyStep) {
  auto plug = MakeTestPlug();
  plug->HostInitialise("plugin-host");
  plug->OnIdle();
  ASSERT_EQ(plug->HostLatency(), 127);
  // Puts the parameter and its mirror in disagreement, so the loop can tell which of the two the
  // latency step reads.
  plug->GetParam(kLimiter)->Set(0);  // changed behind the handler's back: the next step follows it
  for (int tag : {15, 16, 18, 19, 20, 21, 24, 14, 17, 22, 23, 28, 34, 99, -5}) {
    // The mirror is flipped by hand in both directions for each tag. The pending latency must
    // follow it, 127 when on and 0 when off, while the parameter stays off throughout.
    plug->mLimiterOn = 1;
    plug->mPendingLatency = 127;
    plug->OnParamChange(tag, iplug::kUI, -1);
    EXPECT_EQ(plug->mPendingLatency, 127) << tag;  // the mirror still says on
    EXPECT_FALSE(plug->mAboutRequested) << tag;
    EXPECT_FALSE(plug->mUpdateCheckRequested) << tag;
    EXPECT_FALSE(plug->mGuiResizePending) << tag;
    EXPECT_DOUBLE_EQ(plug->mGuiScale, 1.0) << tag;
    plug->mLimiterOn = 0;
    plug->OnParamChange(tag, iplug::kUI, -1);
    EXPECT_EQ(plug->mPendingLatency, 0) << tag;
  }
  // A source the handler does not serve does not even run the latency step.
  plug->mLimiterOn = 1;
  plug->OnParamChange(kLimiter, iplug::kDelegate, -1);
  // The loop left the pending latency at 0 and the mirror now says on, so the step would have made
  // it 127 had it run.
  EXPECT_EQ(plug->mPendingLatency, 0);
  // No default preset is written without an editor.
  EXPECT_FALSE(std::filesystem::exists(plug->mPresetPath.Get() + std::string("/default.kzs")));
}

TEST_F(PluginObject, GuiScaleActionsWorkWithoutAnEditor) {
  struct ScaleCase {
    int tag;
    int fixedItem;  // -1: not used
    double scale;
  };
  // The fixed items checked here lie on 0.5 + 0.25 times the item number: item 4 gives 1.5 and
  // item 10 gives 3.0.
  const ScaleCase cases[] = {
      {kActionResetGuiScale, -1, 1.0}, {kActionMinGuiScale, -1, 0.5},
      {kActionFixedGuiScale, 0, 0.5},  {kActionFixedGuiScale, 4, 1.5},
      {kActionFixedGuiScale, 6, 2.0},  {kActionFixedGuiScale, 10, 3.0},
  };
  for (const ScaleCase& c : cases) {
    auto plug = MakeTestPlug();
    // Starts from 2.5, which no case expects, so each action has to change something.
    plug->EditorChange(kGuiScale, 2.5);
    // The edit above has already set the flag. It is cleared so that the check below sees only
    // what the action does.
    plug->mGuiResizePending = false;
    // The menu entry must hold the chosen item before the action runs, because the tag alone does
    // not say which scale was picked.
    if (c.fixedItem >= 0) plug->mMenuParams.Get(0)->Set(c.fixedItem);
    plug->OnParamChange(c.tag, iplug::kUI, -1);
    EXPECT_DOUBLE_EQ(plug->mGuiScale, c.scale) << c.tag << " " << c.fixedItem;
    EXPECT_DOUBLE_EQ(plug->Value(kGuiScale), c.scale) << c.tag << " " << c.fixedItem;
    EXPECT_TRUE(plug->mGuiResizePending);
    // Without an open editor the idle handler leaves the resize pending.
    plug->OnIdle();
    EXPECT_TRUE(plug->mGuiResizePending);
  }
}

TEST_F(PluginObject, StateRoundTripThroughTheHooks) {
  auto plug = MakeTestPlug();
  plug->EditorChange(kMeasureMode, 2);
  plug->EditorChange(kTargetLevel, -14.0);
  plug->EditorChange(kMono, 1);
  iplug::IByteChunk chunk;
  ASSERT_TRUE(plug->SerializeState(chunk));
  auto other = MakeTestPlug();
  // Reading starts at 0 and must end at the chunk's size, so the whole state was consumed and
  // nothing is left over.
  EXPECT_EQ(other->UnserializeState(chunk, 0), chunk.Size());
  // A restored state reaches the mirrors at once, unlike the default preset read during
  // construction, which waits for the host's initialisation pass.
  EXPECT_EQ(other->mMeasureMode, 2);
  EXPECT_DOUBLE_EQ(other->mTargetLevel, -14.0);
  EXPECT_EQ(other->mMono, 1);
  // A damaged chunk changes nothing.
  iplug::IByteChunk junk;
  junk.PutStr("not a state");
  // Zero or a negative position means failure, and the values loaded before must still be in
  // force.
  EXPECT_LE(other->UnserializeState(junk, 0), 0);
  EXPECT_EQ(other->mMeasureMode, 2);
}

TEST(PresetNameFromPath, FileNameWithoutFolderAndExtension) {
  struct NameCase {
    const char* path;
    const char* name;
  };
  // Only the last dot of the file name starts the extension, so "My.Mix" keeps its own dot. A dot
  // at the very start belongs to the name, and one in a folder name does not count. A path that
  // ends in a slash has no file name and gives an empty text.
  const NameCase cases[] = {
      {"/home/u/My.Mix.kzs", "My.Mix"}, {"/a/b/.kzs", ".kzs"}, {"Plain", "Plain"},
      {"/a.b/noext", "noext"},          {"/a/b/", ""},         {"x.kzs", "x"},
  };
  for (const NameCase& c : cases) {
    char name[1024];
    PresetNameFromPath(c.path, name, sizeof(name));
    EXPECT_STREQ(name, c.name) << c.path;
  }
  // A long name is cut to 1023 bytes between characters.
  const struct {
    std::string piece;
    // The buffer of 1024 holds 1023 bytes and the terminating zero. The cut falls on the last
    // whole character: 511 x 2 = 1022, 341 x 3 = 1023 and 255 x 4 = 1020 bytes. Cutting inside a
    // character would leave invalid UTF-8.
    size_t keptBytes;
  } longNames[] = {
      {"n", 1023}, {"\xC3\xA9", 1022}, {"\xE2\x82\xAC", 1023}, {"\xF0\x9F\x8E\xB5", 1020}};
  for (const auto& c : longNames) {
    std::string longName;
    while (longName.size() < 2000) longName += c.piece;
    char name[1024];
    PresetNameFromPath(("/x/" + longName + ".kzs").c_str(), name, sizeof(name));
    EXPECT_EQ(std::string(name), longName.substr(0, c.keptBytes)) << c.piece;
  }
}

TEST_F(PluginObject, SavePresetFileNamesThePresetAfterTheFile) {
  auto plug = MakeTestPlug();
  plug->EditorChange(kTargetLevel, -18.0);
  const std::string path = mHome.PluginFolder() + "/My.Mix.kzs";
  plug->SavePresetFile(path.c_str());
  // A separate instance reads the file, so the name and the target can only have come from what
  // was written to disk.
  auto reader = MakeTestPlug();
  WDL_String name;
  EXPECT_TRUE(reader->LoadPresetXmlFile(*reader, path.c_str(), name, EPresetLoadMode::kApply));
  EXPECT_STREQ(name.Get(), "My.Mix");
  // In kApply mode the loaded values also reach the mirrors, not only the parameters.
  EXPECT_DOUBLE_EQ(reader->mTargetLevel, -18.0);
  plug->SavePresetFile("");  // a cancelled dialog
}

// A preset name with ampersands comes back unchanged through a save, a load and the host state,
// round after round: nothing is escaped twice or read as a character reference.
TEST_F(PluginObject, PresetNamesWithAmpersandsSurviveSaveLoadAndStateRoundAfterRound) {
  // Each name would change if it were unescaped once too often or not escaped at all: "&#x41;"
  // would turn into "A" and "a &amp; b" into "a & b". The unfinished "x&#x" must pass as plain
  // text.
  for (const std::string name : {"Rock & Roll", "&#x41;", "a &amp; b", "x&#x", "&lt;&"}) {
    SCOPED_TRACE(name);
    std::string current = name;
    for (int round = 0; round < 3; ++round) {
      auto plug = MakeTestPlug();
      // The preset takes its name from the file, so the file name is how the text under test gets
      // in.
      const std::string path = mHome.PluginFolder() + "/" + current + ".kzs";
      ASSERT_TRUE(plug->SavePresetFile(path.c_str()));
      auto loader = MakeTestPlug();
      ASSERT_TRUE(loader->LoadPresetFile(path.c_str()));
      EXPECT_EQ(loader->GetPresetName(loader->GetCurrentPresetIdx()), name);
      iplug::IByteChunk state;
      ASSERT_TRUE(loader->SerializeState(state));
      auto restored = MakeTestPlug();
      EXPECT_GT(restored->UnserializeState(state, 0), 0);
      // The name that came out of the host state is the file name of the next round, so even a
      // small change would carry on and grow.
      current = restored->GetPresetName(restored->GetCurrentPresetIdx());
      EXPECT_EQ(current, name);
    }
  }
}

}  // namespace
