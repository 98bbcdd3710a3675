// Damaged stored documents against the plug-in object: the host state, the default preset, user
// presets and "Load preset" on the thread stacks hosts give, and states that must not load.

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/vst3/memorystream.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/presets/test_files.h"

namespace {

using plugtest::MakeTestPlug;
using plugtest::ScopedDataHome;
using Steinberg::MemoryStream;

// Runs work on a thread of 256 KiB of stack, as small as some hosts give their threads.
void OnSmallStack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A host state holding text as its document, followed by the bypass word.
std::vector<Steinberg::uint8> StateHolding(const std::string& text, uint32_t bypass = 0) {
  const std::string bytes = presets_test::HostStateHolding(text, bypass);
  return {bytes.begin(), bytes.end()};
}

// The host state the instance gives now.
std::vector<Steinberg::uint8> StateOf(plugtest::TestPlug& plug) {
  MemoryStream stream;
  EXPECT_EQ(plug.getState(&stream), Steinberg::kResultOk);
  return stream.Bytes();
}

// The document of a state written by getState.
std::string DocumentOf(const std::vector<Steinberg::uint8>& state) {
  uint32_t length = 0;
  std::memcpy(&length, state.data() + 28, 4);
  return std::string(state.begin() + 32, state.begin() + 32 + length);
}

Steinberg::tresult SetState(plugtest::TestPlug& plug, const std::vector<Steinberg::uint8>& state) {
  MemoryStream stream(state);
  return static_cast<Steinberg::Vst::IComponent&>(plug).setState(&stream);
}

std::vector<double> ValuesOf(const plugtest::TestPlug& plug) {
  std::vector<double> values;
  for (int i = 0; i < kNumParams; ++i) values.push_back(plug.Value(i));
  return values;
}

// The text that took down every reader: the declaration's quoted value holds what a plainer
// scan takes for the start of a comment, and 200 000 elements follow (180 KB).
std::string DeeplyNestedDocument() {
  std::string text = "<?xml version=\"><!--\" ?>";
  for (int i = 0; i < 200000; ++i) text += "<a>";
  return text;
}

TEST(DeepDocuments, EveryReaderRefusesThemOnASmallStack) {
  ScopedDataHome home;
  const std::string deep = DeeplyNestedDocument();
  {
    SCOPED_TRACE("default preset, read by every new instance");
    auto probe = MakeTestPlug();  // creates the folders
    const std::vector<double> defaults = ValuesOf(*probe);
    WriteFile(home.PluginFolder() + "/VST3/default.kzs", deep);
    OnSmallStack([&] {
      auto plug = MakeTestPlug();
      EXPECT_EQ(ValuesOf(*plug), defaults);
    });
    std::remove((home.PluginFolder() + "/VST3/default.kzs").c_str());
  }
  auto plug = MakeTestPlug();
  plug->GetParam(kTargetLevel)->Set(-16.0);
  const std::vector<double> before = ValuesOf(*plug);
  {
    SCOPED_TRACE("host state");
    OnSmallStack([&] { EXPECT_EQ(SetState(*plug, StateHolding(deep)), Steinberg::kResultFalse); });
    EXPECT_EQ(ValuesOf(*plug), before);
  }
  {
    SCOPED_TRACE("Load preset");
    WriteFile(home.PluginFolder() + "/deep.kzs", deep);
    OnSmallStack(
        [&] { EXPECT_FALSE(plug->LoadPresetFile((home.PluginFolder() + "/deep.kzs").c_str())); });
    EXPECT_EQ(ValuesOf(*plug), before);
  }
  {
    SCOPED_TRACE("user presets, read ahead by the open editor and by the menu's rescan");
    ASSERT_TRUE(
        plug->WritePresetXmlFile(*plug, (home.PluginFolder() + "/fine.kzs").c_str(), "Fine"));
    OnSmallStack([&] {
      plug->OpenWindow(nullptr);
      ASSERT_NE(plug->GetUI(), nullptr);
      plug->OnIdle();
      EXPECT_TRUE(plug->mPresetReadAheadDone);
      plug->OnParamChange(kActionRescanPresets, iplug::kUI);
      plug->CloseWindow();
    });
    ASSERT_EQ(plug->mPresetLists.mUserPresets.GetSize(), 1);
    EXPECT_STREQ(plug->mPresetLists.mUserPresets.Get(0)->mName, "Fine");
  }
}

// The peak of a second of a -1 dBFS sine through the instance, in dBFS, once the limiter's
// look-ahead has passed.
double OutputPeakDbfs(plugtest::TestPlug& plug) {
  std::vector<double> left;
  std::vector<double> right;
  plugtest::Sine(left, right, 1.0, 48000.0, 997.0, -1.0);
  plug.Process(left, right, 512);
  double peak = 0.0;
  for (size_t i = left.size() / 2; i < left.size(); ++i) peak = std::max(peak, std::fabs(left[i]));
  return 20.0 * std::log10(peak);
}

// A state with one "Param" element misspelt behind "Limiter off/on" (on here) must not reach the
// parameter alone: the host would show the limiter on while the engine, never told, has it off.
TEST(DamagedStates, AreRefusedWithHostViewParametersAndEnginesInStep) {
  ScopedDataHome home;
  auto writer = MakeTestPlug();
  writer->GetParam(kMatchGain)->Set(6.0);
  writer->GetParam(kLimiter)->Set(0.0);
  const std::vector<Steinberg::uint8> limiterOff = StateOf(*writer);
  writer->GetParam(kLimiter)->Set(1.0);
  const std::vector<Steinberg::uint8> limiterOn = StateOf(*writer);
  std::string misspelt = DocumentOf(limiterOn);
  const size_t bypass = misspelt.find("<Param name=\"Bypass off/on\"");
  ASSERT_NE(bypass, std::string::npos);
  misspelt.replace(bypass, 6, "<Pram");

  auto plug = MakeTestPlug();
  auto& component = static_cast<Steinberg::Vst::IComponent&>(*plug);
  ASSERT_EQ(component.initialize(nullptr), Steinberg::kResultOk);
  plug->Setup(48000.0, 512);
  ASSERT_EQ(SetState(*plug, limiterOff), Steinberg::kResultOk);
  EXPECT_NEAR(OutputPeakDbfs(*plug), 5.0, 0.1);

  EXPECT_EQ(SetState(*plug, StateHolding(misspelt)), Steinberg::kResultFalse);
  EXPECT_EQ(plug->Value(kLimiter), 0.0);
  EXPECT_EQ(plug->getParamNormalized(kLimiter), 0.0);
  EXPECT_EQ(plug->mLimiterOn.Load(), 0);
  EXPECT_NEAR(OutputPeakDbfs(*plug), 5.0, 0.1);
  EXPECT_EQ(StateOf(*plug), limiterOff);

  // The same state undamaged turns the limiter on everywhere.
  ASSERT_EQ(SetState(*plug, limiterOn), Steinberg::kResultOk);
  EXPECT_EQ(plug->getParamNormalized(kLimiter), 1.0);
  EXPECT_EQ(plug->mLimiterOn.Load(), 1);
  EXPECT_LT(OutputPeakDbfs(*plug), -0.95);
  component.terminate();
}

// Stored presses of the momentary buttons: a state, a preset file or the default preset that
// carries "Gain Match" 1 must not run the gain match as it loads (a saved +5.0 came back as the
// match of whatever was measured), nor "Reset Meter" 1 reset the meters.
TEST(StoredPresses, LoadReleasedAndDoNotAct) {
  for (int button : {kGainMatch, kResetMeter}) {
    SCOPED_TRACE(button == kGainMatch ? "Gain Match" : "Reset Meter");
    ScopedDataHome home;
    auto writer = MakeTestPlug();
    writer->GetParam(kMatchGain)->Set(5.0);
    writer->GetParam(button)->Set(1.0);
    const std::vector<Steinberg::uint8> state = StateOf(*writer);
    const std::string presetPath = home.PluginFolder() + "/pressed.kzs";
    ASSERT_TRUE(writer->WritePresetXmlFile(*writer, presetPath.c_str(), "Pressed"));

    struct Reader {
      const char* what;
      std::function<bool(plugtest::TestPlug&)> load;
    };
    const Reader readers[] = {
        {"host state",
         [&](plugtest::TestPlug& p) { return SetState(p, state) == Steinberg::kResultOk; }},
        {"Load preset",
         [&](plugtest::TestPlug& p) { return p.LoadPresetFile(presetPath.c_str()); }},
    };
    for (const Reader& reader : readers) {
      SCOPED_TRACE(reader.what);
      auto plug = MakeTestPlug();
      plug->Setup(48000.0, 512);
      plug->HostInitialise("REAPER");
      std::vector<double> left;
      std::vector<double> right;
      plugtest::Sine(left, right, 3.0, 48000.0, 997.0, -12.0);
      plug->Process(left, right, 512);
      const int measured = plug->GatedBlocks();
      ASSERT_GT(measured, 0);

      ASSERT_TRUE(reader.load(*plug));
      for (int tick = 0; tick < 3; ++tick) plug->OnIdle();
      EXPECT_EQ(plug->Value(kMatchGain), 5.0);
      EXPECT_EQ(plug->Value(kGainMatch), 0.0);
      EXPECT_EQ(plug->Value(kResetMeter), 0.0);
      EXPECT_EQ(plug->GatedBlocks(), measured);
    }
    SCOPED_TRACE("default preset");
    ASSERT_TRUE(writer->SaveDefaultPreset(*writer, (home.PluginFolder() + "/VST3").c_str()));
    auto plug = MakeTestPlug();
    plug->HostInitialise("REAPER");
    EXPECT_EQ(plug->Value(kMatchGain), 5.0);
    EXPECT_EQ(plug->Value(button), 0.0);
  }
}

}  // namespace
