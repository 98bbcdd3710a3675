// The editor's plug-in menu and preset menu through the bundle, opened by plugin-host --editor on
// a private Xvfb. The system programs the menus start (xdg-open, zenity) are recording scripts
// first on PATH, so the tests see the exact argument vectors and answer the file prompts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/common/xvfb_server.h"
#include "tests/e2e/editor_support.h"

namespace {

using e2e::EditorDump;
using e2e::ParseDumps;
using e2e::ParseReport;

constexpr const char* kPluginMenu = "232,20";  // plug-in menu at (221, 8)
constexpr const char* kPresetMenu =
    "330,20";  // the preset name, in the menu area (248, 7, 426, 33)
constexpr const char* kTargetValue = "500,223";
constexpr const char* kLimiter = "300,395";

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class EditorMenusE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mServer.Running()) << "Xvfb did not start";
    E2E_REQUIRE_BUNDLE();
    WriteScript("xdg-open", "printf '%s\\n' \"$#\" \"$@\" >> '" + XdgOpenLog() + "'\n");
    // Answers with the path in the answer file; exit status 1 (cancel) when there is none.
    WriteScript("zenity", "printf '%s\\n' \"$*\" >> '" + ZenityLog() + "'\n" + "[ -s '" +
                              ZenityAnswer() + "' ] || exit 1\ncat '" + ZenityAnswer() + "'\n");
    const auto probe = Run("wait 0");
    if (e2e::OffersNoEditor(probe)) FAIL() << "the plug-in offers no editor window: " << probe.err;
  }
  void WriteScript(const std::string& name, const std::string& body) {
    const std::string path = mBin / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
  }
  std::string XdgOpenLog() const { return mFolder / "xdg-open.log"; }
  std::string ZenityLog() const { return mFolder / "zenity.log"; }
  std::string ZenityAnswer() const { return mFolder / "zenity.answer"; }
  std::string DataFolder() const { return mData / "Quelvarin3"; }

  e2e::ProcessResult Run(const std::string& script, const std::vector<std::string>& args = {}) {
    std::vector<std::string> all{"--info"};
    all.insert(all.end(), args.begin(), args.end());
    return e2e::RunEditorHost(e2e::BundlePath(), script, all);
  }
  static EditorDump OnlyDump(const e2e::ProcessResult& r) {
    const auto dumps = ParseDumps(r.out);
    EXPECT_EQ(dumps.size(), 1u) << r.out << r.err;
    return dumps.empty() ? EditorDump{} : dumps[0];
  }
  static std::string At(const char* verb, const e2e::Bounds& b) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %.1f,%.1f", verb, b.CenterX(), b.CenterY());
    return text;
  }
  // The script that opens the menu at `menu` and clicks each of `items` (a sub-menu's title is
  // hovered until the sub-menu opens), the points found on the menus as this editor draws them.
  std::string ChooseScript(const char* menu, const std::vector<std::string>& items) {
    std::string script = std::string("click ") + menu + "; wait 100; ";
    for (size_t i = 0; i < items.size(); ++i) {
      const auto r = Run(script + "dump");
      const EditorDump d = OnlyDump(r);
      const e2e::MenuItem* item = d.Item(items[i]);
      EXPECT_NE(item, nullptr) << items[i] << "\n" << r.out;
      if (!item) return {};
      const bool last = i + 1 == items.size();
      script += At(last ? "click" : "hover", item->bounds) + (last ? "; wait 300" : "; wait 300; ");
    }
    return script;
  }

  q3test::XvfbServer mServer;
  q3test::TempFolder mData{"editor-menus-data"};
  q3test::TempFolder mBin{"editor-menus-bin"};
  q3test::TempFolder mFolder{"editor-menus"};
  q3test::ScopedEnv mDataHome{"XDG_DATA_HOME", mData.Path()};
  // The host's child inherits this PATH: the recording programs are found first.
  q3test::ScopedEnv mPath{"PATH",
                          mBin.Path() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")};
};

TEST_F(EditorMenusE2E, PluginMenuOpensManualChangelogAndDataFolderWithXdgOpen) {
  struct Case {
    const char* item;
    std::string argument;
  };
  const std::string manual = e2e::BundlePath() + "/Contents/Resources/Quelvarin3 manual.pdf";
  const Case cases[] = {
      {"Open manual ...", manual},
      {"Changelog ...", std::string(Q3_WEBSITE_BASE_URL) + "/products/quelvarin#Changelog"},
      {"Open data folder ...", DataFolder()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const std::string script = ChooseScript(kPluginMenu, {c.item});
    ASSERT_FALSE(script.empty());
    std::filesystem::remove(XdgOpenLog());
    const auto r = Run(script + "; dump");
    ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
    EXPECT_EQ(ReadFile(XdgOpenLog()), "1\n" + c.argument + "\n");
    EXPECT_TRUE(OnlyDump(r).menuItems.empty()) << "the menu stayed open";
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(manual));
  EXPECT_TRUE(std::filesystem::is_directory(DataFolder()));
}

// Saved with one set of values, changed in the editor, loaded back from the same file.
TEST_F(EditorMenusE2E, PresetSavedToAFileLoadsBackAndShowsInTheUserMenu) {
  const std::string preset = DataFolder() + "/Loud.kzs";
  std::ofstream(ZenityAnswer()) << preset << "\n";
  const std::string save = ChooseScript(kPresetMenu, {"Save preset ..."});
  const std::string load = ChooseScript(kPresetMenu, {"Load preset ..."});
  ASSERT_FALSE(save.empty());
  ASSERT_FALSE(load.empty());

  const std::string change = std::string("dblclick ") + kTargetValue +
                             "; wait 100; type -18; key Return; wait 100; " + "click " + kLimiter +
                             "; wait 200; ";
  const auto changed = Run(save + "; " + change + "dump", {"--set", "Target Level=-14"});
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(changed));
  ASSERT_TRUE(std::filesystem::is_regular_file(preset)) << changed.out << changed.err;
  EXPECT_NE(ReadFile(preset).find("name=\"Target Level\""), std::string::npos) << ReadFile(preset);
  EXPECT_EQ(ParseReport(changed.out)["param Target Level"], "-18.0");
  EXPECT_EQ(ParseReport(changed.out)["param Limiter off/on"], "off");

  std::filesystem::remove(ZenityLog());
  const auto r = Run(save + "; " + change + load + "; dump", {"--set", "Target Level=-14"});
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
  EXPECT_EQ(ParseReport(r.out)["param Target Level"], "-14.0") << r.out;
  EXPECT_EQ(ParseReport(r.out)["param Limiter off/on"], "on");
  // One save prompt and one open prompt, both starting in the data folder, filtered to presets.
  const std::string folderArgs = "--filename=" + DataFolder() + "/ --file-filter=*.kzs\n";
  EXPECT_EQ(ReadFile(ZenityLog()), "--file-selection --save --confirm-overwrite " + folderArgs +
                                       "--file-selection " + folderArgs);

  // Each opening rescans the data folder: the file saved in it is a user preset from then on,
  // in the same instance, and choosing it applies only the preset's three parameters.
  const std::string open = std::string("click ") + kPresetMenu + "; wait 100; dump";
  std::filesystem::remove(preset);
  const auto rescanned =
      Run(open + "; key Escape; wait 100; " + save + "; " + open, {"--set", "Target Level=-14"});
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(rescanned));
  const auto dumps = ParseDumps(rescanned.out);
  ASSERT_EQ(dumps.size(), 2u) << rescanned.out;
  EXPECT_EQ(dumps[0].Item("User"), nullptr) << "no user preset yet";
  EXPECT_NE(dumps[1].Item("User"), nullptr) << rescanned.out;

  const std::string choose = ChooseScript(kPresetMenu, {"User", "Loud"});
  ASSERT_FALSE(choose.empty());
  const auto chosen = Run(choose + "; dump", {"--set", "Target Level=-20", "--set",
                                              "Limiter off/on=off", "--set", "Match Gain=2"});
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(chosen));
  auto report = ParseReport(chosen.out);
  EXPECT_EQ(report["param Target Level"], "-14.0");
  EXPECT_EQ(report["param Limiter off/on"], "off");
  EXPECT_EQ(report["param Match Gain"], "2.0");
  const EditorDump d = OnlyDump(chosen);
  ASSERT_NE(d.Control(28), nullptr);
  EXPECT_EQ(d.Control(28)->tooltip, "Preset menu: Loud");
}

// 10 000 user presets: the User sub-menu fits the editor and scrolls with the wheel, so the
// last preset can be reached and chosen.
TEST_F(EditorMenusE2E, UserMenuOfTenThousandPresetsScrollsToItsLastPreset) {
  constexpr int kPresets = 10000;
  std::filesystem::create_directories(DataFolder());
  char name[32];
  for (int i = 1; i <= kPresets; ++i) {
    std::snprintf(name, sizeof name, "Preset %05d", i);
    std::ofstream(DataFolder() + "/" + name + ".kzs")
        << "<?xml version=\"1.0\" ?>\n<PresetXMLTree version=\"1\">\n"
        << "  <PluginVendor>Kelmorvast</PluginVendor>\n  <PluginName>Quelvarin3</PluginName>\n"
        << "  <PluginVersion>v3.0.27</PluginVersion>\n  <Preset name=\"" << name << "\">\n"
        << "    <Parameter>\n      <Param name=\"Target Level\" val=\""
        << (i == kPresets ? "-14" : "-20") << "\" />\n    </Parameter>\n  </Preset>\n"
        << "</PresetXMLTree>\n";
  }
  std::string script = std::string("click ") + kPresetMenu + "; wait 100; ";
  const EditorDump menu = OnlyDump(Run(script + "dump"));
  const e2e::MenuItem* user = menu.Item("User");
  ASSERT_NE(user, nullptr);
  script += At("hover", user->bounds) + "; wait 300; dump; ";
  const e2e::MenuItem* first = nullptr;
  {
    const EditorDump opened = OnlyDump(Run(script));
    first = opened.Item("Preset 00001");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(opened.Item("Preset 10000"), nullptr);
    // Every item on show lies inside the editor, at a readable height.
    for (const e2e::MenuItem& item : opened.menuItems) {
      EXPECT_GE(item.bounds.t, 0.0) << item.text;
      EXPECT_LE(item.bounds.b, 500.0) << item.text;
      EXPECT_GE(item.bounds.b - item.bounds.t, 12.0) << item.text;
    }
    script += At("wheel", first->bounds) + ",-3400; wait 300; dump; ";
  }
  const auto scrolled = Run(script);
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(scrolled));
  const auto dumps = ParseDumps(scrolled.out);
  ASSERT_EQ(dumps.size(), 2u) << scrolled.out;
  EXPECT_EQ(dumps[1].Item("Preset 00001"), nullptr);
  const e2e::MenuItem* last = dumps[1].Item("Preset 10000");
  ASSERT_NE(last, nullptr) << scrolled.out;
  const auto chosen = Run(script + At("click", last->bounds) + "; wait 300; dump");
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(chosen));
  EXPECT_EQ(ParseReport(chosen.out)["param Target Level"], "-14.0");
  const auto all = ParseDumps(chosen.out);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(all[2].menuItems.empty()) << "the menu closed on the choice";
  ASSERT_NE(all[2].Control(28), nullptr);
  EXPECT_EQ(all[2].Control(28)->tooltip, "Preset menu: Preset 10000");
}

TEST_F(EditorMenusE2E, SaveAsDefaultIsWhereTheNextInstanceStarts) {
  const std::string defaultPreset = DataFolder() + "/VST3/default.kzs";
  const auto before = Run("wait 0");
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(before));
  EXPECT_EQ(ParseReport(before.out)["param Target Level"], "-23.0");
  EXPECT_FALSE(std::filesystem::exists(defaultPreset));

  const std::string saveDefault = ChooseScript(kPresetMenu, {"Save as default"});
  ASSERT_FALSE(saveDefault.empty());
  const auto saved = Run(saveDefault, {"--set", "Target Level=-16", "--set", "Limiter off/on=off"});
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(saved));
  ASSERT_TRUE(std::filesystem::is_regular_file(defaultPreset)) << saved.out << saved.err;
  EXPECT_FALSE(std::filesystem::exists(ZenityLog())) << "no file prompt";

  const auto next = Run("wait 0");
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(next));
  EXPECT_EQ(ParseReport(next.out)["param Target Level"], "-16.0");
  EXPECT_EQ(ParseReport(next.out)["param Limiter off/on"], "off");
}

}  // namespace
