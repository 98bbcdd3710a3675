// Damaged stored documents against the plug-in object: the host state, the default preset, user
// presets and "Load preset" on the thread stacks hosts give, and states that must not load.

#include <pthread.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/vst3/memorystream.h"
#include "plugin_fixture.h"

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

void AppendWord(std::string& bytes, uint32_t value) {
  for (int shift = 0; shift <= 24; shift += 8) bytes.push_back(static_cast<char>(value >> shift));
}

// A host state holding text as its document, followed by the bypass word.
std::vector<Steinberg::uint8> StateHolding(const std::string& text, uint32_t bypass = 0) {
  const uint32_t length = static_cast<uint32_t>(text.size());
  const uint32_t pad = length & 1;
  std::string bytes = "RIFF";
  AppendWord(bytes, 24 + length + pad);
  AppendWord(bytes, 1);
  bytes += "KZCMKZCS";
  AppendWord(bytes, 8 + length);
  AppendWord(bytes, 1);
  AppendWord(bytes, length);
  bytes += text;
  bytes.append(pad, '\0');
  AppendWord(bytes, bypass);
  return {bytes.begin(), bytes.end()};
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
    OnSmallStack([&] {
      MemoryStream stream(StateHolding(deep));
      plug->setState(&stream);
    });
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

}  // namespace
