// The plug-in's message boxes through the bundle: the About box asked for from the plug-in menu of
// an editor that plugin-host --editor opened on a private Xvfb. While a box is open the host's
// script thread waits in it, so the user's side is a second client, x11-tool: it finds the
// window, reads its text, snapshots it and answers it with a real click or key.
#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/os/MessageBox.h"
#include "tests/common/about_text.h"
#include "tests/common/xvfb_server.h"
#include "tests/e2e/editor_support.h"
#include "tests/e2e/message_box_support.h"

namespace {

using e2e::EditorDump;
using e2e::ParseDumps;

constexpr const char* kPluginMenu = "232,20";  // plug-in menu at (221, 8)
constexpr auto kPollGap = std::chrono::milliseconds(25);

using e2e::ListedWindow;
using e2e::MessageBoxes;
using e2e::X11Tool;
using e2e::X11ToolPath;

enum class Answer { kClickButton, kReturnKey };

class MessageBoxE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mServer.Running()) << "Xvfb did not start";
    E2E_REQUIRE_BUNDLE();
    ASSERT_TRUE(std::filesystem::is_regular_file(X11ToolPath())) << X11ToolPath();
    // Stereo at 44.1 kHz: the instance the About text describes.
    ASSERT_TRUE(e2e::WriteWav(mInput, e2e::Sine(2, 0.5, 1000.0, -20.0, 44100.0)));
    const auto probe = e2e::RunEditorHost(e2e::BundlePath(), "wait 0");
    if (e2e::OffersNoEditor(probe)) FAIL() << "the plug-in offers no editor window: " << probe.err;
  }
  std::vector<std::string> HostArgs() const {
    return {"--host-name", "REAPER", "--block", "512", mInput};
  }
  // The plug-in menu's About item, opened and clicked as this editor draws the menu.
  std::string AboutScript() {
    const auto r = e2e::RunEditorHost(e2e::BundlePath(),
                                      std::string("click ") + kPluginMenu + "; wait 100; dump");
    const auto dumps = ParseDumps(r.out);
    const e2e::MenuItem* item = dumps.size() == 1 ? dumps[0].Item("About ...") : nullptr;
    EXPECT_NE(item, nullptr) << r.out << r.err;
    if (!item) return {};
    char text[128];
    std::snprintf(text, sizeof text, "click %s; wait 100; click %.1f,%.1f; wait 300", kPluginMenu,
                  item->bounds.CenterX(), item->bounds.CenterY());
    return text;
  }

  // A snapshot once the box has drawn itself (a window not yet drawn shows one colour).
  static bool SnapshotDrawn(const std::string& id, const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + e2e::kMessageBoxTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto r = X11Tool({"snapshot", id, path});
      if (r.exitCode != 0) {
        ADD_FAILURE() << "x11-tool snapshot: " << r.err;
        return false;
      }
      if (r.out.find("colours=1\n") == std::string::npos) return true;
      std::this_thread::sleep_for(kPollGap);
    }
    ADD_FAILURE() << "the box was never drawn";
    return false;
  }
  static std::string SnapshotPath(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(Q3_BINARY_DIR) / "editor-snapshots";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
  }

  q3test::XvfbServer mServer;
  q3test::TempFolder mData{"message-box-e2e-data"};
  q3test::ScopedEnv mDataHome{"XDG_DATA_HOME", mData.Path()};
  q3test::TempFolder mFolder{"message-box-e2e"};
  std::string mInput = mFolder / "stereo-44100.wav";
};

// The pixel at (x, y) of a PNG as 0xRRGGBB, with the picture's size.
bool PixelOf(const std::string& path, int x, int y, int& width, int& height, uint32_t& rgb) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    width = cairo_image_surface_get_width(s);
    height = cairo_image_surface_get_height(s);
    const unsigned char* row = cairo_image_surface_get_data(s) +
                               static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(s);
    rgb = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }
  cairo_surface_destroy(s);
  return ok;
}

// Two About requests in one run, each box answered the same way: the text is the whole About
// text of this instance, the host's script waits while the box is open and goes on once it
// closes, and the second request opens a box of its own.
TEST_F(MessageBoxE2E, AboutBoxIsAWindowWithTheInstancesTextAndClosesOnItsButtonAndReturn) {
  struct Case {
    const char* name;
    Answer answer;
    const char* snapshot;
  };
  const Case cases[] = {{"button click", Answer::kClickButton, "about-box-click.png"},
                        {"Return key", Answer::kReturnKey, "about-box-return.png"}};
  const std::string about = AboutScript();
  ASSERT_FALSE(about.empty());
  const std::regex buildDate("Build date: ([A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4})\n");
  const std::regex buildTime("Build time: ([0-2][0-9]:[0-5][0-9]:[0-6][0-9])\n");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto host =
        e2e::StartEditorHost(e2e::BundlePath(), about + "; dump; " + about + "; dump", HostArgs());
    ASSERT_TRUE(host->Started());
    for (int request = 0; request < 2; ++request) {
      SCOPED_TRACE("request " + std::to_string(request + 1));
      const ListedWindow box = e2e::WaitForMessageBox(*host);
      ASSERT_FALSE(box.id.empty());
      EXPECT_EQ(box.name, "About");

      const auto text = X11Tool({"text", box.id});
      ASSERT_EQ(text.exitCode, 0) << text.err;
      std::smatch date, time;
      ASSERT_TRUE(std::regex_search(text.out, date, buildDate)) << text.out;
      ASSERT_TRUE(std::regex_search(text.out, time, buildTime)) << text.out;
      EXPECT_EQ(text.out, q3test::StereoReaperAboutText(date[1], time[1]));

      // Drawn, the button where its geometry says: the click below aims at its centre.
      const std::string snapshot = SnapshotPath(c.snapshot);
      ASSERT_TRUE(SnapshotDrawn(box.id, snapshot));
      const int buttonX = box.width - iplug::kMessageBoxMargin - iplug::kMessageBoxButtonWidth / 2;
      const int buttonY =
          box.height - iplug::kMessageBoxMargin - iplug::kMessageBoxButtonHeight / 2;
      int width = 0, height = 0;
      uint32_t inButton = 0, background = 0;
      ASSERT_TRUE(PixelOf(snapshot, buttonX - iplug::kMessageBoxButtonWidth / 2 + 3, buttonY, width,
                          height, inButton));
      ASSERT_TRUE(
          PixelOf(snapshot, iplug::kMessageBoxMargin / 2, buttonY, width, height, background));
      EXPECT_EQ(width, box.width);
      EXPECT_EQ(height, box.height);
      EXPECT_NE(inButton, background) << std::hex << inButton;

      // The script waits in the box: no dump of this request yet.
      EXPECT_EQ(ParseDumps(host->OutputSoFar()).size(), static_cast<size_t>(request));

      const auto answered =
          c.answer == Answer::kClickButton
              ? X11Tool({"click", box.id, std::to_string(buttonX), std::to_string(buttonY)})
              : X11Tool({"key", box.id, "Return"});
      ASSERT_EQ(answered.exitCode, 0) << answered.err;
      ASSERT_TRUE(e2e::WaitUntilMessageBoxGone(box.id)) << "the box stayed open";
    }
    const e2e::ProcessResult r = host->Wait(120);
    ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
    const auto dumps = ParseDumps(r.out);
    ASSERT_EQ(dumps.size(), 2u) << r.out;
    for (const EditorDump& d : dumps) EXPECT_TRUE(d.menuItems.empty()) << "the menu stayed open";
    EXPECT_TRUE(MessageBoxes().empty());
  }
}

// A host without a run loop, neither in its context nor from the view's frame: the plug-in's
// own timer threads drive the editor and the idle handler, and the About box they open waits
// for the user without holding the host up. The host's getState on its main thread returns
// while the box is still open; the box then closes on Return and the editor goes on.
TEST_F(MessageBoxE2E, HostWithoutARunLoopReadsTheStateWhileTheAboutBoxWaits) {
  const std::string about = AboutScript();
  ASSERT_FALSE(about.empty());
  const std::string seen = mFolder / "box-seen";
  std::vector<std::string> args{"--no-run-loop", "--no-frame-run-loop"};
  for (const std::string& arg : HostArgs()) args.push_back(arg);
  auto host = e2e::StartEditorHost(
      e2e::BundlePath(), about + "; await-file " + seen + "; get-state; wait 200; dump", args);
  ASSERT_TRUE(host->Started());
  const ListedWindow box = e2e::WaitForMessageBox(*host);
  ASSERT_FALSE(box.id.empty());
  EXPECT_EQ(box.name, "About");
  // The script goes on once the box is seen: its getState must not wait for the user.
  std::ofstream{seen};
  bool stateRead = false;
  for (auto until = std::chrono::steady_clock::now() + e2e::kMessageBoxTimeout;
       !stateRead && std::chrono::steady_clock::now() < until;) {
    stateRead = host->OutputSoFar().find("get-state: ") != std::string::npos;
    if (!stateRead) std::this_thread::sleep_for(kPollGap);
  }
  EXPECT_TRUE(stateRead) << "getState waited for the box:\n" << host->OutputSoFar();
  bool stillOpen = false;
  for (const ListedWindow& w : MessageBoxes()) stillOpen |= w.id == box.id && w.viewable;
  EXPECT_TRUE(stillOpen) << "the box was answered before the state was read";

  const auto answered = X11Tool({"key", box.id, "Return"});
  ASSERT_EQ(answered.exitCode, 0) << answered.err;
  ASSERT_TRUE(e2e::WaitUntilMessageBoxGone(box.id)) << "the box stayed open";
  const e2e::ProcessResult r = host->Wait(120);
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
  EXPECT_EQ(r.out.find("timer(s) and"), std::string::npos) << r.out;
  const auto dumps = ParseDumps(r.out);
  ASSERT_EQ(dumps.size(), 1u) << r.out;
  EXPECT_TRUE(dumps[0].menuItems.empty()) << "the menu stayed open";
  EXPECT_EQ(dumps[0].controls.size(), 31u);
}

}  // namespace
