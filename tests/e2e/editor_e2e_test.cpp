// The program's editor through the bundle, opened by plugin-host --editor as Ardour opens it, on
// a private Xvfb: its size and scale, its readouts while audio plays, and what clicks, typing,
// menus and the corner handle do. Points are in unscaled editor pixels, on the controls' fixed
// places (the switches and buttons at their positions, the values inside their bounds).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/common/xvfb_server.h"
#include "tests/e2e/editor_support.h"

namespace {

using e2e::EditorDump;
using e2e::ParseDumps;
using e2e::ParseReport;

// Points on the editor's controls.
constexpr const char* kModeMenu = "40,78";       // measurement-mode menu at (11, 69)
constexpr const char* kTargetValue = "500,223";  // "Target Level" in (437, 193, 564, 254)
constexpr const char* kLimiter = "300,395";      // limiter switch at (282, 381)
constexpr const char* kReset = "565,70";         // Reset button at (546, 54)
constexpr const char* kPluginMenu = "232,20";    // plug-in menu at (221, 8)
constexpr const char* kCorner = "618,494";       // the corner handle

// Control indices the plug-in keeps: the mode labels and the two source readouts.
constexpr int kFirstModeLabel = 4;
constexpr int kSourceLoudness = 24;
constexpr int kSourceTruePeak = 25;

class EditorE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mServer.Running()) << "Xvfb did not start";
    E2E_REQUIRE_BUNDLE();
    const auto probe = Run("wait 0");
    if (e2e::OffersNoEditor(probe)) FAIL() << "the plug-in offers no editor window: " << probe.err;
  }
  e2e::ProcessResult Run(const std::string& script, const std::vector<std::string>& args = {}) {
    std::vector<std::string> all{"--info"};
    all.insert(all.end(), args.begin(), args.end());
    return e2e::RunEditorHost(e2e::BundlePath(), script, all);
  }
  // A default preset that holds only "GUI Scale".
  void WriteDefaultPreset(double guiScale) {
    std::filesystem::create_directories(mData / "Quelvarin3/VST3");
    std::ofstream file(mData / "Quelvarin3/VST3/default.kzs");
    char value[32];
    std::snprintf(value, sizeof value, "%.6f", guiScale);
    file << "<?xml version=\"1.0\" ?>\n<PresetXMLTree version=\"1\">\n"
         << "  <PluginVendor>Kelmorvast</PluginVendor>\n  <PluginName>Quelvarin3</PluginName>\n"
         << "  <PluginVersion>v3.0.27</PluginVersion>\n  <Preset name=\"Init\">\n    <Parameter>\n"
         << "      <Param name=\"GUI Scale\" val=\"" << value << "\" />\n"
         << "    </Parameter>\n  </Preset>\n</PresetXMLTree>\n";
  }
  // The one dump of a run, checked.
  static EditorDump OnlyDump(const e2e::ProcessResult& r) {
    const auto dumps = ParseDumps(r.out);
    EXPECT_EQ(dumps.size(), 1u) << r.out << r.err;
    return dumps.empty() ? EditorDump{} : dumps[0];
  }
  static std::string Click(const e2e::Bounds& b) {
    char text[64];
    std::snprintf(text, sizeof text, "click %.1f,%.1f", b.CenterX(), b.CenterY());
    return text;
  }
  // The mode labels shown, as indices.
  static std::vector<int> ShownLabels(const EditorDump& d) {
    std::vector<int> shown;
    for (int i = kFirstModeLabel; i < kFirstModeLabel + 11; ++i)
      if (d.Control(i) && !d.Control(i)->hidden) shown.push_back(i);
    return shown;
  }

  q3test::XvfbServer mServer;
  q3test::TempFolder mData{"editor-e2e-data"};
  // The plug-in's data folder (presets, settings) of this test alone.
  q3test::ScopedEnv mDataHome{"XDG_DATA_HOME", mData.Path()};
  q3test::TempFolder mFolder{"editor-e2e"};
};

// -20 LUFS, stereo, 1 kHz: the peak that libebur128 measures at that loudness.
e2e::Audio SineAtLoudness(double lufs, double seconds) {
  e2e::Audio audio = e2e::Sine(2, seconds, 1000.0, -20.0);
  const double correction = lufs - e2e::IntegratedLoudness(audio);
  return e2e::Sine(2, seconds, 1000.0, -20.0 + correction);
}

TEST_F(EditorE2E, OpensAtTheScaleOfTheDefaultPreset) {
  struct Case {
    double guiScale;  // 0: no default preset
    int width, height;
  };
  for (const Case& c : {Case{0.0, 624, 500}, Case{1.5, 936, 750}}) {
    if (c.guiScale > 0.0) WriteDefaultPreset(c.guiScale);
    const auto r = Run("dump");
    ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
    EXPECT_NE(
        r.out.find("editor opened: " + std::to_string(c.width) + " x " + std::to_string(c.height)),
        std::string::npos)
        << r.out;
    const EditorDump d = OnlyDump(r);
    EXPECT_EQ(d.windowWidth, c.width);
    EXPECT_EQ(d.windowHeight, c.height);
    EXPECT_EQ(d.editorWidth, 624);
    EXPECT_EQ(d.editorHeight, 500);
    EXPECT_EQ(d.controls.size(), 31u);
  }
}

TEST_F(EditorE2E, ReadoutsShowTheSourceWhileItPlays) {
  // Long enough for the integrated value to settle within the display's 0.1.
  const e2e::Audio sine = SineAtLoudness(-20.0, 16.0);
  const std::string input = mFolder / "sine.wav";
  ASSERT_TRUE(e2e::WriteWav(input, sine));
  const auto r = Run("wait 15500; dump", {"--set", "Measurement Mode=EBU IL", input});
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
  const EditorDump d = OnlyDump(r);
  ASSERT_NE(d.Control(kSourceLoudness), nullptr);
  EXPECT_EQ(d.Control(kSourceLoudness)->text, "-20.0");
  const double truePeakDb = 20.0 * std::log10(e2e::TruePeak(sine));
  ASSERT_NE(d.Control(kSourceTruePeak), nullptr);
  EXPECT_NEAR(std::atof(d.Control(kSourceTruePeak)->text.c_str()), truePeakDb, 0.15)
      << d.Control(kSourceTruePeak)->text;
}

TEST_F(EditorE2E, LimiterSwitchChangesTheLatencyTheHostLearns) {
  struct Case {
    std::string script;
    const char* latency;
  };
  const std::string click = std::string("click ") + kLimiter;
  for (const Case& c : {Case{"wait 100", "127"}, Case{click + "; wait 200", "0"},
                        Case{click + "; wait 200; " + click + "; wait 200", "127"}}) {
    const auto r = Run(c.script);
    ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
    EXPECT_EQ(ParseReport(r.out)["latency"], c.latency) << c.script;
  }
}

TEST_F(EditorE2E, ShiftClickOnResetAlsoReturnsTheMatchGain) {
  const std::string input = mFolder / "sine.wav";
  ASSERT_TRUE(e2e::WriteWav(input, SineAtLoudness(-20.0, 2.5)));
  struct Case {
    const char* click;
    const char* matchGain;
  };
  for (const Case& c : {Case{"shift-click", "0.0"}, Case{"click", "3.0"}}) {
    SCOPED_TRACE(c.click);
    const auto r = Run(std::string("wait 1200; ") + c.click + " " + kReset + "; dump",
                       {"--set", "Match Gain=3", input});
    ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
    EXPECT_EQ(ParseReport(r.out)["param Match Gain"], c.matchGain);
    // Both reset the meters: no integrated value again yet.
    const EditorDump d = OnlyDump(r);
    ASSERT_NE(d.Control(kSourceLoudness), nullptr);
    EXPECT_EQ(d.Control(kSourceLoudness)->text, "--- ");
  }
}

TEST_F(EditorE2E, TypedTargetValueIsTaken) {
  struct Case {
    const char* keys;
    const char* target;
  };
  for (const Case& c :
       {Case{"type -14; key Return", "-14.0"}, Case{"type -14; key Escape", "-23.0"}}) {
    const auto r =
        Run(std::string("dblclick ") + kTargetValue + "; wait 100; " + c.keys + "; wait 100");
    ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
    EXPECT_EQ(ParseReport(r.out)["param Target Level"], c.target) << c.keys;
  }
}

// Typed through the window's own key events, one text after the other: a text in which no
// number starts leaves the value as it was; U+2212 and é reach the entry as the keyboard
// types them.
TEST_F(EditorE2E, TypedTextWithoutANumberLeavesTheValue) {
  struct Case {
    const char* point;
    const char* text;
    double shown;
  };
  constexpr const char* kCeilingValue = "500,382";  // "TP Ceiling" in (437, 352, 564, 413)
  const Case cases[] = {
      {kTargetValue, "abc", -23.0},    {kTargetValue, "-", -23.0},
      {kTargetValue, ".", -23.0},      {kTargetValue, "e5", -23.0},
      {kTargetValue, ",5", -23.0},     {kTargetValue, "-l4", -23.0},
      {kTargetValue, "\u00e9", -23.0}, {kTargetValue, "\u221214", -14.0},
      {kTargetValue, "abc", -14.0},    {kTargetValue, "2k5", 0.0},
      {kCeilingValue, "e5", -1.0},     {kCeilingValue, "\u22122.5", -2.5},
      {kCeilingValue, "-", -2.5},
  };
  std::string script;
  for (const Case& c : cases)
    script += std::string("dblclick ") + c.point + "; wait 100; type " + c.text +
              "; key Return; wait 100; dump; ";
  const auto r = Run(script);
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
  const std::vector<EditorDump> dumps = ParseDumps(r.out);
  ASSERT_EQ(dumps.size(), std::size(cases)) << r.out;
  for (size_t i = 0; i < dumps.size(); ++i) {
    const Case& c = cases[i];
    const bool target = c.point == kTargetValue;
    const e2e::EditorControl* control = dumps[i].Control(target ? 26 : 27);
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(dumps[i].textEntryOpen) << c.text;
    // The dump shows normalised values to six places: "Target Level" -72 .. 0, "TP Ceiling"
    // -24 .. 0.
    const double low = target ? -72.0 : -24.0;
    EXPECT_NEAR(low - low * control->value, c.shown, 1e-3) << "typed " << c.text;
  }
  EXPECT_EQ(ParseReport(r.out)["param Target Level"], "0.0");
  EXPECT_EQ(ParseReport(r.out)["param TP Ceiling"], "-2.5");
}

TEST_F(EditorE2E, ModeMenuChoosesTheModeAndTheLabelsFollow) {
  const auto menu = Run(std::string("click ") + kModeMenu + "; wait 100; dump");
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(menu));
  const EditorDump open = OnlyDump(menu);
  const e2e::MenuItem* rmsIl = open.Item("RMS IL");
  ASSERT_NE(rmsIl, nullptr) << menu.out;
  EXPECT_EQ(ShownLabels(open), (std::vector<int>{4, 9})) << "EBU IL and its group label";

  const auto r = Run(std::string("click ") + kModeMenu + "; wait 100; " + Click(rmsIl->bounds) +
                     "; wait 200; dump");
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
  EXPECT_EQ(ParseReport(r.out)["param Measurement Mode"], "RMS IL");
  const EditorDump chosen = OnlyDump(r);
  EXPECT_TRUE(chosen.menuItems.empty());
  EXPECT_EQ(ShownLabels(chosen), (std::vector<int>{6, 11})) << "RMS IL and its group label";
}

TEST_F(EditorE2E, CornerHandleScalesWithinItsLimits) {
  struct Case {
    const char* drag;
    int width, height;
    double guiScale;
    int tolerance;  // pixels: the handle is grabbed a few pixels inside the corner
  };
  const Case cases[] = {
      {"2000,1600", 1872, 1500, 3.0, 0},
      {"-1000,-800", 312, 250, 0.5, 0},
      {"312,250", 936, 750, 1.5, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drag);
    const auto r = Run(std::string("drag ") + kCorner + "," + c.drag + "; wait 300; dump");
    ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
    const EditorDump d = OnlyDump(r);
    EXPECT_NEAR(d.windowWidth, c.width, c.tolerance);
    EXPECT_NEAR(d.windowHeight, c.height, c.tolerance);
    // The editor tells the host its new scale ("GUI Scale" from the editor).
    EXPECT_NEAR(std::atof(ParseReport(r.out)["param GUI Scale"].c_str()), c.guiScale,
                c.tolerance / 624.0 + 0.005);
  }
}

// The plug-in menu's "Fixed GUI Scale" > "150%", resized at the next idle tick.
TEST_F(EditorE2E, FixedGuiScaleResizesAtTheNextTick) {
  const auto menu = Run(std::string("click ") + kPluginMenu + "; wait 100; dump");
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(menu));
  const EditorDump menuDump = OnlyDump(menu);
  const e2e::MenuItem* fixed = menuDump.Item("Fixed GUI Scale");
  ASSERT_NE(fixed, nullptr) << menu.out;
  char hover[64];
  std::snprintf(hover, sizeof hover, "hover %.1f,%.1f", fixed->bounds.CenterX(),
                fixed->bounds.CenterY());
  const std::string openSubmenu =
      std::string("click ") + kPluginMenu + "; wait 100; " + hover + "; wait 300; ";
  const auto sub = Run(openSubmenu + "dump");
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(sub));
  const EditorDump subDump = OnlyDump(sub);
  const e2e::MenuItem* item = subDump.Item("150%");
  ASSERT_NE(item, nullptr) << sub.out;

  const auto plain = Run(openSubmenu + Click(item->bounds) + "; wait 200; dump");
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(plain));
  EXPECT_EQ(e2e::ResizeRequests(plain.out).back(), std::make_pair(936, 750));
  EXPECT_EQ(OnlyDump(plain).windowWidth, 936);
  EXPECT_DOUBLE_EQ(std::atof(ParseReport(plain.out)["param GUI Scale"].c_str()), 1.5);

  // The case of a menu open at the idle tick that would resize is in the in-process editor
  // tests: through a real X server the tick may come before or after a scripted click.
}

TEST_F(EditorE2E, ReopeningRebuildsTheSameControlsInTheCurrentMode) {
  const auto r = Run("dump; close; open; dump", {"--set", "Measurement Mode=RMS IL"});
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
  const auto dumps = ParseDumps(r.out);
  ASSERT_EQ(dumps.size(), 2u) << r.out;
  ASSERT_EQ(dumps[0].controls.size(), 31u);
  ASSERT_EQ(dumps[1].controls.size(), 31u);
  for (size_t i = 0; i < 31; ++i) {
    EXPECT_EQ(dumps[1].controls[i].className, dumps[0].controls[i].className) << i;
    EXPECT_EQ(dumps[1].controls[i].bounds, dumps[0].controls[i].bounds) << i;
    EXPECT_EQ(dumps[1].controls[i].tooltip, dumps[0].controls[i].tooltip) << i;
  }
  EXPECT_EQ(ShownLabels(dumps[0]), (std::vector<int>{6, 11}));
  EXPECT_EQ(ShownLabels(dumps[1]), (std::vector<int>{6, 11}));
}

// The host's rough cases: closing the editor right after input that makes it redraw, hiding
// and showing it, reopening it, and tearing the plug-in down with the editor still open, all
// while audio plays. The sanitizer builds run this too.
TEST_F(EditorE2E, HostClosesHidesReopensAndQuitsWithTheEditorOpen) {
  const std::string input = mFolder / "sine.wav";
  ASSERT_TRUE(e2e::WriteWav(input, SineAtLoudness(-20.0, 2.0)));
  const std::string limiter = std::string("click ") + kLimiter;
  const std::string script = limiter + "; wait 0; close; open; hide; wait 200; show; " + limiter +
                             "; wait 0; drag " + kCorner +
                             ",100,80; wait 0; close; open; dblclick " + kTargetValue +
                             "; wait 0; close; open; wait 300; dump; quit";
  const auto r = Run(script, {input});
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
  EXPECT_EQ(ParseReport(r.out)["param Limiter off/on"], "on") << "two clicks on the limiter";
  const EditorDump d = OnlyDump(r);
  EXPECT_EQ(d.controls.size(), 31u);
  EXPECT_EQ(r.err.find("registered after its view was removed"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("released the frame more than it took"), std::string::npos) << r.err;
}

// Snapshots at 50, 100 and 200 % as build artefacts; each one drawn, not one flat colour.
TEST_F(EditorE2E, SnapshotsAtThreeScales) {
  const std::filesystem::path folder = std::filesystem::path(Q3_BINARY_DIR) / "editor-snapshots";
  std::filesystem::create_directories(folder);
  struct Case {
    double guiScale;
    const char* name;
    int width, height;
  };
  for (const Case& c : {Case{0.5, "editor-50.png", 312, 250}, Case{1.0, "editor-100.png", 624, 500},
                        Case{2.0, "editor-200.png", 1248, 1000}}) {
    WriteDefaultPreset(c.guiScale);
    const std::string path = (folder / c.name).string();
    std::filesystem::remove(path);
    const auto r = Run("wait 200; snapshot " + path);
    ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << path;
    EXPECT_EQ(cairo_image_surface_get_width(s), c.width);
    EXPECT_EQ(cairo_image_surface_get_height(s), c.height);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const uint32_t first = *reinterpret_cast<const uint32_t*>(data) & 0xFFFFFF;
    int differing = 0;
    for (int y = 0; y < c.height; y += 4)
      for (int x = 0; x < c.width; x += 4)
        differing += (reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF) != first;
    EXPECT_GT(differing, c.width * c.height / 16 / 10) << path << " looks empty";
    cairo_surface_destroy(s);
  }
}

}  // namespace

// A host GUI scale that makes the editor larger than the screen: the snapshot is the part of
// the window on screen, said so, instead of an X error that ends the host.
TEST(EditorLargerThanScreenE2E, SnapshotIsThePartOnScreen) {
  q3test::XvfbServer server(false, "1920x1080x24");
  ASSERT_TRUE(server.Running()) << "Xvfb did not start";
  E2E_REQUIRE_BUNDLE();
  q3test::TempFolder data{"editor-e2e-data"};
  q3test::ScopedEnv dataHome{"XDG_DATA_HOME", data.Path()};
  const std::filesystem::path folder = std::filesystem::path(Q3_BINARY_DIR) / "editor-snapshots";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "editor-scale-4-on-1920x1080.png").string();
  std::filesystem::remove(path);
  const auto r =
      e2e::RunEditorHost(e2e::BundlePath(), "wait 200; snapshot " + path, {"--editor-scale", "4"});
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
  int windowWidth = 0, windowHeight = 0;
  const size_t opened = r.out.find("editor opened: ");
  ASSERT_NE(opened, std::string::npos) << r.out;
  ASSERT_EQ(
      std::sscanf(r.out.c_str() + opened, "editor opened: %d x %d", &windowWidth, &windowHeight),
      2);
  ASSERT_TRUE(windowWidth > 1920 || windowHeight > 1080) << r.out;
  const int width = std::min(windowWidth, 1920);
  const int height = std::min(windowHeight, 1080);
  const std::string said = "editor snapshot: " + path + " " + std::to_string(width) + " x " +
                           std::to_string(height) + " (the part on screen at 0,0 of the window's " +
                           std::to_string(windowWidth) + " x " + std::to_string(windowHeight) + ")";
  EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << path;
  EXPECT_EQ(cairo_image_surface_get_width(s), width);
  EXPECT_EQ(cairo_image_surface_get_height(s), height);
  // Drawn in each quarter: the editor's top-left part at four times its size.
  const unsigned char* pixels = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int quarter = 0; quarter < 4; ++quarter) {
    const int x0 = quarter % 2 * width / 2;
    const int y0 = quarter / 2 * height / 2;
    const uint32_t first = reinterpret_cast<const uint32_t*>(pixels + y0 * stride)[x0] & 0xFFFFFF;
    int differing = 0;
    for (int y = y0; y < y0 + height / 2; y += 8)
      for (int x = x0; x < x0 + width / 2; x += 8)
        differing +=
            (reinterpret_cast<const uint32_t*>(pixels + y * stride)[x] & 0xFFFFFF) != first;
    EXPECT_GT(differing, 20) << "quarter " << quarter << " of " << path << " looks empty";
  }
  cairo_surface_destroy(s);
}
