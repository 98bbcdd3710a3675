// The program's editor and plugin-host in step, through the bundle on a private Xvfb: what the
// host changes while the audio plays (its parameter queue, its controller) shows in the bound
// controls and on screen, hidden or not; what the user does reaches the host as gestures.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <sstream>

#include "tests/common/xvfb_server.h"
#include "tests/e2e/editor_support.h"

namespace {

using e2e::EditorDump;
using e2e::ParseDumps;

// Control indices of the layout and points on the controls, in unscaled editor pixels.
constexpr int kModeMenu = 15;
constexpr int kLimiterSwitch = 21;
constexpr int kTargetValue = 26;
constexpr int kCeilingValue = 27;
constexpr int kFirstModeLabel = 4;
// The limiter switch's lamp, amber while the switch is on.
constexpr int kLimiterLampX = 312;
constexpr int kLimiterLampY = 389;

// Normalised values of the layout's parameters.
double TargetLevel(double lufs) { return (lufs + 72.0) / 72.0; }
double Ceiling(double dbtp) { return (dbtp + 24.0) / 24.0; }
constexpr double kDialog = 1.0;
constexpr double kRmsIl = 0.5;

class EditorSyncE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mServer.Running()) << "Xvfb did not start";
    E2E_REQUIRE_BUNDLE();
    mInput = mFolder / "sine.wav";
    ASSERT_TRUE(e2e::WriteWav(mInput, e2e::Sine(2, 3.0, 1000.0, -20.0)));
  }
  e2e::ProcessResult Run(const std::string& script) {
    return e2e::RunEditorHost(e2e::BundlePath(), script, {"--info", mInput});
  }
  static std::vector<int> ShownLabels(const EditorDump& d) {
    std::vector<int> shown;
    for (int i = kFirstModeLabel; i < kFirstModeLabel + 11; ++i)
      if (d.Control(i) && !d.Control(i)->hidden) shown.push_back(i);
    return shown;
  }
  // Whether the limiter's lamp is lit in a snapshot.
  static bool LampLit(const std::string& png) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << png;
    const unsigned char* row =
        cairo_image_surface_get_data(s) + kLimiterLampY * cairo_image_surface_get_stride(s);
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[kLimiterLampX];
    cairo_surface_destroy(s);
    const int red = (pixel >> 16) & 0xFF;
    const int blue = pixel & 0xFF;
    return red > 200 && blue < 150;
  }

  q3test::XvfbServer mServer;
  q3test::TempFolder mData{"editor-sync-e2e-data"};
  q3test::ScopedEnv mDataHome{"XDG_DATA_HOME", mData.Path()};
  q3test::TempFolder mFolder{"editor-sync-e2e"};
  std::string mInput;
};

TEST_F(EditorSyncE2E, HostChangesShowInTheOpenEditorWhileItPlaysAndAfterHideAndShow) {
  const std::string shown = mFolder / "shown.png";
  const std::string again = mFolder / "again.png";
  const auto r =
      Run("wait 300; host-queue Measurement Mode=Dialog; host-queue Limiter off/on=off; "
          "host-queue Target Level=-26.1; host-controller TP Ceiling=-3.5; wait 150; dump; "
          "snapshot " +
          shown +
          "; hide; host-queue Measurement Mode=RMS IL; host-queue Limiter off/on=on; "
          "host-controller Target Level=-16; wait 150; show; wait 150; dump; snapshot " +
          again);
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
  const auto dumps = ParseDumps(r.out);
  ASSERT_EQ(dumps.size(), 2u) << r.out;
  struct Expected {
    double mode, limiter, target, ceiling;
    std::vector<int> labels;
    bool lamp;
  };
  const Expected expected[] = {
      {kDialog, 0.0, TargetLevel(-26.1), Ceiling(-3.5), {8, 13}, false},
      {kRmsIl, 1.0, TargetLevel(-16.0), Ceiling(-3.5), {6, 11}, true},
  };
  const std::string snapshots[] = {shown, again};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "while shown" : "changed while hidden, shown again");
    const EditorDump& d = dumps[i];
    for (int index : {kModeMenu, kLimiterSwitch, kTargetValue, kCeilingValue})
      ASSERT_NE(d.Control(index), nullptr) << index;
    EXPECT_NEAR(d.Control(kModeMenu)->value, expected[i].mode, 1e-6);
    EXPECT_NEAR(d.Control(kLimiterSwitch)->value, expected[i].limiter, 1e-6);
    EXPECT_NEAR(d.Control(kTargetValue)->value, expected[i].target, 1e-6);
    EXPECT_NEAR(d.Control(kCeilingValue)->value, expected[i].ceiling, 1e-6);
    EXPECT_EQ(ShownLabels(d), expected[i].labels);
    EXPECT_EQ(LampLit(snapshots[i]), expected[i].lamp);
  }
  // Nothing the host set came back to it as an edit.
  EXPECT_EQ(r.out.find("edit: "), std::string::npos) << r.out;
}

// The "edit" lines of --info with each run of performs of one parameter as one entry; the
// number of performs in each run, in the same order.
void Gestures(const std::string& out, std::vector<std::string>& entries, std::vector<int>& runs) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("edit: ", 0) != 0) continue;
    std::string entry = line.substr(6);
    if (entry.rfind("perform ", 0) == 0) {
      entry = entry.substr(0, entry.rfind(' '));
      if (!entries.empty() && entries.back() == entry) {
        ++runs.back();
        continue;
      }
      runs.push_back(1);
    }
    entries.push_back(entry);
  }
}

TEST_F(EditorSyncE2E, DragClickWheelTypingAndMenuReachTheHostAsGestures) {
  // "Dialog" is the menu's fifth item, under the menu at (11, 69).
  const auto r =
      Run("wait 300; drag 500,223,0,-10; wait 100; click 427,72; wait 100; wheel 500,382,3; "
          "wait 500; dblclick 500,223; wait 100; type -20; key Return; wait 200; click 40,78; "
          "wait 150; click 87,203; wait 200");
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
  std::vector<std::string> entries;
  std::vector<int> runs;
  Gestures(r.out, entries, runs);
  const std::vector<std::string> expected = {
      // the drag on "Target Level"
      "begin Target Level", "perform Target Level", "end Target Level",
      // a click on the mono switch
      "begin Mono Off/On", "perform Mono Off/On", "end Mono Off/On",
      // three wheel steps on "TP Ceiling", one run
      "begin TP Ceiling", "perform TP Ceiling", "end TP Ceiling",
      // the double click's first press, then the typed value
      "begin Target Level", "end Target Level", "begin Target Level", "perform Target Level",
      "end Target Level",
      // the menu opened (nothing), then the choice
      "begin Measurement Mode", "perform Measurement Mode", "end Measurement Mode"};
  EXPECT_EQ(entries, expected) << r.out;
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_GE(runs[0], 2) << "each motion of the drag";
  EXPECT_EQ(runs[1], 1);
  EXPECT_EQ(runs[2], 3);
  EXPECT_EQ(runs[3], 1);
  EXPECT_EQ(runs[4], 1);
  auto report = e2e::ParseReport(r.out);
  EXPECT_EQ(report["param Target Level"], "-20.0");
  EXPECT_EQ(report["param Measurement Mode"], "Dialog");
  EXPECT_EQ(report["param TP Ceiling"], "-0.3");
}

}  // namespace
