// plugin-host --editor against EditorProbe, a plug-in with an editor of the framework's own
// controls: the host's window, its Ardour-like view calls and run loop, scripted input, resizes,
// snapshots, closing and reopening. Each test runs its own Xvfb.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "tests/common/xvfb_server.h"
#include "tests/e2e/editor_support.h"

namespace {

using e2e::EditorDump;
using e2e::ParseDumps;
using e2e::ParseReport;
using e2e::ResizeRequests;
using e2e::RunEditorHost;

class PluginHostEditor : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mServer.Running()) << "Xvfb did not start"; }
  e2e::ProcessResult Run(const std::string& script, const std::vector<std::string>& args = {}) {
    std::vector<std::string> all{"--info"};
    all.insert(all.end(), args.begin(), args.end());
    return RunEditorHost(E2E_EDITOR_PROBE_BUNDLE, script, all);
  }
  q3test::XvfbServer mServer;
  q3test::TempFolder mFolder{"plugin-host-editor"};
};

TEST_F(PluginHostEditor, OpensAtTheViewsSizeTimesTheHostsScale) {
  struct Case {
    const char* scale;
    int width, height;
    bool refused;
  };
  // Factors outside 0.25 to 4 are refused by the view, which keeps its size (at 52 the window
  // would be 32448 x 26000, whose image Xlib cannot even send).
  for (const Case& c :
       {Case{"1", 624, 500, false}, Case{"1.5", 936, 750, false}, Case{"2", 1248, 1000, false},
        Case{"0.2", 624, 500, true}, Case{"30", 624, 500, true}, Case{"52", 624, 500, true}}) {
    const auto r = Run("dump", {"--editor-scale", c.scale});
    ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
    EXPECT_EQ(r.out.find(std::string("editor content scale ") + c.scale + " refused") !=
                  std::string::npos,
              c.refused)
        << r.out;
    const auto dumps = ParseDumps(r.out);
    ASSERT_EQ(dumps.size(), 1u) << r.out;
    EXPECT_EQ(dumps[0].windowWidth, c.width) << c.scale;
    EXPECT_EQ(dumps[0].windowHeight, c.height) << c.scale;
    EXPECT_EQ(dumps[0].editorWidth, 624);
    EXPECT_EQ(dumps[0].drawScale, 1.0);
  }
}

TEST_F(PluginHostEditor, DumpListsTheControlsInTheirOrder) {
  const auto r = Run("dump");
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
  const auto dumps = ParseDumps(r.out);
  ASSERT_EQ(dumps.size(), 1u);
  const EditorDump& d = dumps[0];
  ASSERT_EQ(d.controls.size(), 6u) << r.out;
  EXPECT_EQ(d.controls[0].className, "FillSwitch");
  EXPECT_EQ(d.controls[0].bounds, (e2e::Bounds{20, 20, 120, 70}));
  EXPECT_EQ(d.controls[1].className, "FillKnob");
  EXPECT_DOUBLE_EQ(d.controls[1].value, 0.5);
  EXPECT_EQ(d.controls[2].className, "ITextControl");
  EXPECT_EQ(d.controls[2].text, "probe");
  EXPECT_EQ(d.controls[2].tooltip, "Probe text");
  EXPECT_FALSE(d.textEntryOpen);
  EXPECT_TRUE(d.menuItems.empty());
}

// What a user's input does, seen as the parameter values the host reads back at the end.
TEST_F(PluginHostEditor, ScriptedInputReachesTheControls) {
  struct Case {
    const char* script;
    const char* param;
    const char* expected;  // the parameter's text at the end; "up" for "above -30.0"
  };
  const Case cases[] = {
      {"click 70,45", "Switch", "on"},
      {"click 70,45; click 70,45", "Switch", "off"},
      {"right-click 300,300", "Switch", "off"},
      {"dblclick 250,150; type -14; key Return", "Level", "-14.0"},
      {"dblclick 250,150; type -14; key Escape", "Level", "-30.0"},
      {"drag 250,150,0,-50", "Level", "up"},
      {"wheel 250,150,3", "Level", "up"},
      {"hover 250,150", "Level", "-30.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const auto r = Run(c.script);
    ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
    const std::string value = ParseReport(r.out)["param " + std::string(c.param)];
    if (std::string(c.expected) == "up")
      EXPECT_GT(std::atof(value.c_str()), -30.0) << r.out;
    else
      EXPECT_EQ(value, c.expected) << r.out;
  }
}

TEST_F(PluginHostEditor, PopupMenuIsDrawnInsideAndItsItemsCanBeClicked) {
  const auto first = Run("click 460,40; wait 100; dump");
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(first));
  const auto dumps = ParseDumps(first.out);
  ASSERT_EQ(dumps.size(), 1u);
  const e2e::MenuItem* two = dumps[0].Item("Two");
  ASSERT_NE(two, nullptr) << first.out;
  ASSERT_NE(dumps[0].Item("One"), nullptr);
  EXPECT_TRUE(dumps[0].Item("One")->checked);
  char click[64];
  std::snprintf(click, sizeof click, "click %.1f,%.1f", two->bounds.CenterX(),
                two->bounds.CenterY());
  const auto second = Run(std::string("click 460,40; wait 100; ") + click + "; wait 100; dump");
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(second));
  EXPECT_EQ(ParseReport(second.out)["param Mode"], "Two");
  const auto after = ParseDumps(second.out);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(after[0].menuItems.empty()) << "the menu stays open after a choice";
}

// The plug-in asks through resizeView; the host resizes its window and calls onSize.
TEST_F(PluginHostEditor, ResizesGoThroughTheHost) {
  struct Case {
    const char* script;
    int width, height;
    double scale;
  };
  const Case cases[] = {
      {"click 450,325; wait 200; dump", 936, 750, 1.5},
      {"drag 618,494,2000,2000; wait 200; dump", 1872, 1500, 3.0},
      {"drag 618,494,-1000,-1000; wait 200; dump", 312, 250, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const auto r = Run(c.script);
    ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
    const auto requests = ResizeRequests(r.out);
    ASSERT_FALSE(requests.empty()) << r.out;
    EXPECT_EQ(requests.back(), std::make_pair(c.width, c.height));
    const auto dumps = ParseDumps(r.out);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].windowWidth, c.width);
    EXPECT_EQ(dumps[0].windowHeight, c.height);
    EXPECT_NEAR(dumps[0].drawScale, c.scale, 1e-3);
    EXPECT_EQ(r.err.find("resizeView called from inside onSize"), std::string::npos) << r.err;
  }
}

TEST_F(PluginHostEditor, ClosingHidingAndReopeningKeepTheControls) {
  const auto r = Run(
      "click 70,45; dump; close; open; dump; hide; wait 100; show; wait 100; dump; close; open");
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
  const auto dumps = ParseDumps(r.out);
  ASSERT_EQ(dumps.size(), 3u) << r.out;
  for (const EditorDump& d : dumps) {
    ASSERT_EQ(d.controls.size(), dumps[0].controls.size());
    for (size_t i = 0; i < d.controls.size(); ++i) {
      EXPECT_EQ(d.controls[i].className, dumps[0].controls[i].className);
      EXPECT_EQ(d.controls[i].bounds, dumps[0].controls[i].bounds);
      EXPECT_EQ(d.controls[i].value, dumps[0].controls[i].value) << "control " << i;
    }
  }
  // Every timer and fd handler was unregistered with each view.
  EXPECT_EQ(r.err.find("registered after its view was removed"), std::string::npos) << r.err;
}

// "quit" ends the run with the view attached: the host terminates the plug-in first and removes
// the view last, the way a host that destroys the instance with its editor open does.
TEST_F(PluginHostEditor, QuitWithTheEditorOpenTearsDownThePluginFirst) {
  const auto r = Run("click 70,45; wait 0; quit; click 70,45");
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
  EXPECT_EQ(ParseReport(r.out)["param Switch"], "on") << "the steps after quit ran";
  // The view is removed after the report, in the teardown.
  EXPECT_GT(r.out.find("editor closed"), r.out.find("param Switch"));
}

std::vector<std::string> LogLines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// HostProbe's plain view logs what the host does: Ardour's view calls in their order, a run loop
// that refuses a second registration of one fd and 0 ms timers and drops every entry of a
// handler at once, onSize called from inside resizeView, clicks delivered to the view's window.
TEST_F(PluginHostEditor, FrameAndRunLoopBehaveAsArdours) {
  const std::string log = mFolder / "calls.log";
  const auto r = e2e::RunProcess(
      e2e::PluginHostPath(),
      {"--plugin", E2E_PROBE_BUNDLE, "--no-run-loop", "--ui", "wait 200; click 20,30; wait 100"},
      {"Q3_PROBE_LOG=" + log});
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
  const auto lines = LogLines(log);
  // The view calls, in Ardour's order: a throw-away view first.
  std::vector<std::string> viewCalls;
  for (const std::string& l : lines)
    if (l.rfind("createView", 0) == 0 || l.rfind("view ", 0) == 0) viewCalls.push_back(l);
  const std::vector<std::string> opening = {"createView editor", "view platform X11EmbedWindowID",
                                            "view released",     "createView editor",
                                            "view setFrame",     "view attached"};
  ASSERT_GE(viewCalls.size(), opening.size());
  EXPECT_EQ(std::vector<std::string>(viewCalls.begin(), viewCalls.begin() + opening.size()),
            opening);
  EXPECT_TRUE(Has(lines, "fd first ok"));
  EXPECT_TRUE(Has(lines, "fd second refused"));
  EXPECT_TRUE(Has(lines, "timer 0 ms refused"));
  EXPECT_TRUE(Has(lines, "timer 30 ms again ok"));
  EXPECT_TRUE(Has(lines, "view onSize 300x150 inside resizeView"));
  EXPECT_TRUE(Has(lines, "resizeView ok"));
  // The view is 200 wide, the host made its window 300 wide: editor points scale by 1.5.
  EXPECT_TRUE(Has(lines, "view click 30,45"));
  // Both timers of the handler went with the first unregister.
  EXPECT_TRUE(Has(lines, "unregister timer ok"));
  EXPECT_TRUE(Has(lines, "unregister timer again refused"));
  const std::vector<std::string> closing = {"view removed", "view setFrame null", "view released"};
  std::vector<std::string> last;
  for (const std::string& l : viewCalls)
    if (l == "view removed" || l == "view setFrame null" || l == "view released") last.push_back(l);
  ASSERT_GE(last.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(last.end() - 3, last.end()), closing);
}

uint32_t PixelAt(const std::string& png, int x, int y, int& width, int& height) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  width = height = 0;
  uint32_t pixel = 0;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    width = cairo_image_surface_get_width(s);
    height = cairo_image_surface_get_height(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    pixel = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x] &
            0xFFFFFF;
  }
  cairo_surface_destroy(s);
  return pixel;
}

TEST_F(PluginHostEditor, SnapshotsShowTheWindowAsDrawn) {
  const std::string before = mFolder / "before.png";
  const std::string after = mFolder / "after.png";
  const auto r =
      Run("snapshot " + before + "; click 70,45; snapshot " + after, {"--editor-scale", "2"});
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
  int w = 0, h = 0;
  // The switch at (20, 20, 120, 70), grey 90 when off and grey 230 when on, at twice the size.
  EXPECT_EQ(PixelAt(before, 140, 90, w, h), 0x5A5A5Au);
  EXPECT_EQ(w, 1248);
  EXPECT_EQ(h, 1000);
  EXPECT_EQ(PixelAt(after, 140, 90, w, h), 0xE6E6E6u);
}

// Audio plays in real time while the editor is open, and the script's waits are real time.
TEST_F(PluginHostEditor, AudioAndWaitsTakeRealTime) {
  const std::string input = mFolder / "sine.wav";
  ASSERT_TRUE(e2e::WriteWav(input, e2e::Sine(2, 1.5, 1000.0, -20.0)));
  struct Case {
    const char* script;
    double atLeastSeconds;
  };
  for (const Case& c : {Case{"wait 10", 1.45}, Case{"wait 2500", 2.45}}) {
    const auto start = std::chrono::steady_clock::now();
    const auto r = RunEditorHost(E2E_EDITOR_PROBE_BUNDLE, c.script, {input});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
    EXPECT_GE(seconds, c.atLeastSeconds) << c.script;
  }
}

TEST_F(PluginHostEditor, MalformedScriptsAndClosedEditorsFailClearly) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"click 10", "expected X,Y"},
      {"jump 1,2", "unknown command"},
      {"close; click 10,10", "the editor is closed"},
      {"open", "open already"},
      {"await-value 0", "expected INDEX=VALUE"},
      {"await-value -1=1", "expected INDEX=VALUE"},
      {"await-file", "expected FILE"},
      {"await-value 99=1", "describes no control 99"},
      {"close; await-value 0=1", "the editor is closed"},
  };
  for (const Case& c : cases) {
    const auto r = Run(c.script);
    EXPECT_FALSE(r.signaled) << c.script;
    EXPECT_NE(r.exitCode, 0) << c.script;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << "\n" << r.err;
  }
}

// The gates: an await holds the script until its condition holds, and fails the run when it
// does not within --await-limit; touch creates a file for someone else's gate.
TEST_F(PluginHostEditor, AwaitsHoldTheScriptUntilTheirConditionHolds) {
  const std::string file = mFolder / "gate";
  struct Case {
    std::string script;
    bool ok;
  };
  const Case cases[] = {
      {"click 70,45; await-value 0=1; dump", true},
      {"await-value 0=1; dump", false},
      {"touch " + file + "; await-file " + file + "; dump", true},
      {"await-file " + file + ".missing; dump", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const auto r = Run(c.script, {"--await-limit", "300"});
    EXPECT_FALSE(r.signaled);
    const auto dumps = ParseDumps(r.out);
    if (c.ok) {
      ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
      ASSERT_EQ(dumps.size(), 1u) << r.out;
      EXPECT_DOUBLE_EQ(dumps[0].controls[0].value, c.script.rfind("click", 0) == 0 ? 1.0 : 0.0);
    } else {
      EXPECT_NE(r.exitCode, 0);
      EXPECT_NE(r.err.find("not met after 300 ms"), std::string::npos) << r.err;
      EXPECT_TRUE(dumps.empty()) << "the script went on past the await";
    }
  }
  EXPECT_TRUE(std::ifstream(file).good());
}

// With the run loop offered, the host context's timers go on while the editor stays open after
// the audio (or without any), as a host's main loop would: a longer wait, more timer calls.
TEST_F(PluginHostEditor, HostRunLoopGoesOnWhileTheEditorIsOpen) {
  long long calls[2] = {};
  const char* scripts[2] = {"wait 0", "wait 1000"};
  for (int i = 0; i < 2; ++i) {
    const auto r = e2e::RunProcess(
        e2e::PluginHostPath(),
        {"--plugin", E2E_EDITOR_PROBE_BUNDLE, "--info", "--editor", "--ui", scripts[i]});
    ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
    calls[i] = std::atoll(ParseReport(r.out)["run loop timer calls"].c_str());
  }
  EXPECT_GT(calls[1], calls[0] + 10) << "no more idle ticks in a second with the editor open";
}

}  // namespace
