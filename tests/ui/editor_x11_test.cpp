// The plug-in's editor in a real X server (a private Xvfb), opened through the VST3 view as
// Ardour 7 opens it: its size at the GUI scale, clicks on the switches and buttons as X events,
// the latency the host learns, the scale menu's resize at the next idle tick, and closing and
// reopening.

#include <gtest/gtest.h>

#include <memory>

#include "platform/igraphics/IGraphicsLinux.h"
#include "platform/os/Paths.h"
#include "plugin/Quelvarin3.h"
#include "tests/common/scoped_env.h"
#include "tests/common/temp_folder.h"
#include "tests/platform/test_host.h"
#include "update/UpdateCheck.h"

// Xlib last: its macros clash with names in the headers above.
#include "tests/platform/x11_host.h"

namespace {

using namespace Steinberg;

class EditorX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    iplug::SetBundleResourcesPath(std::string(Q3_BUNDLE_DIR) + "/Contents/Resources");
    gAutoUpdateCheckDone = true;
    host = std::make_unique<x11host::HostWindow>(624, 500);
    ASSERT_NE(host->display, nullptr);
    runLoop = new x11host::RunLoop();
    app = new testhost::HostApplication("Ardour");
    handler = new testhost::ComponentHandler();
    plug = new Quelvarin3(iplug::InstanceInfo{});
    Vst::IComponent* component = plug;
    Vst::IEditController* controller = plug;
    component->initialize(static_cast<Vst::IHostApplication*>(app));
    controller->initialize(static_cast<Vst::IHostApplication*>(app));
    controller->setComponentHandler(handler);
  }
  void TearDown() override {
    Close();
    if (plug) {
      static_cast<Vst::IEditController*>(plug)->terminate();
      static_cast<Vst::IComponent*>(plug)->terminate();
      static_cast<Vst::IComponent*>(plug)->release();
    }
    if (frame) frame->release();
    handler->release();
    app->release();
    runLoop->release();
    host.reset();
    iplug::SetBundleResourcesPath("");
  }
  void Open() {
    view = static_cast<Vst::IEditController*>(plug)->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    if (!frame) frame = new x11host::Frame(runLoop, host->display, host->window);
    view->setFrame(frame);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    frame->SetCurrent(size);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host->window), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    runLoop->Run(60);
  }
  void Close() {
    if (!view) return;
    view->removed();
    view->release();
    view = nullptr;
  }
  Window Editor() {
    const auto children = host->Children();
    return children.size() == 1 ? children[0] : 0;
  }
  std::pair<int, int> EditorSize() {
    const XWindowAttributes attributes = host->Attributes(Editor());
    return {attributes.width, attributes.height};
  }
  void Click(int x, int y, unsigned int state = 0) {
    host->Click(Editor(), x, y, time, Button1, state);
    runLoop->Run(60);
  }
  double Value(int paramIdx) { return plug->GetParam(paramIdx)->Value(); }

  x11host::XvfbServer server;
  q3test::TempFolder data{"q3-ui-x11"};
  q3test::ScopedEnv dataHome{"XDG_DATA_HOME", data.Path()};
  std::unique_ptr<x11host::HostWindow> host;
  x11host::RunLoop* runLoop = nullptr;
  x11host::Frame* frame = nullptr;
  testhost::HostApplication* app = nullptr;
  testhost::ComponentHandler* handler = nullptr;
  Quelvarin3* plug = nullptr;
  IPlugView* view = nullptr;
  unsigned long time = 1000;
};

TEST_F(EditorX11Test, SwitchesButtonsAndScaleThroughTheWindow) {
  Open();
  ASSERT_NE(Editor(), 0u);
  EXPECT_EQ(EditorSize(), std::make_pair(624, 500));
  ASSERT_NE(plug->GetUI(), nullptr);
  EXPECT_EQ(plug->GetUI()->NControls(), 31);

  // The limiter switch: the host learns latency 0, then 127 again.
  ASSERT_EQ(plug->GetLatency(), 127);
  Click(312, 399);
  EXPECT_EQ(Value(kLimiter), 0.0);
  EXPECT_EQ(plug->GetLatency(), 0);
  Click(312, 399);
  EXPECT_EQ(Value(kLimiter), 1.0);
  EXPECT_EQ(plug->GetLatency(), 127);

  // Shift+click on Reset also returns "Match Gain" to 0; a plain click only resets.
  plug->SetParamFromDelegate(kMatchGain, 4.0);
  plug->mMatchGain = 4.0;
  Click(579, 72);
  EXPECT_DOUBLE_EQ(Value(kMatchGain), 4.0);
  Click(579, 72, ShiftMask);
  EXPECT_DOUBLE_EQ(Value(kMatchGain), 0.0);

  // "Fixed GUI Scale" 150 %: the host resizes the window at the next idle tick.
  plug->mMenuParams.Get(0)->Set(4);
  plug->OnParamChange(kActionFixedGuiScale, iplug::kUI, -1);
  runLoop->Run(80);
  EXPECT_EQ(EditorSize(), std::make_pair(936, 750));
  ASSERT_FALSE(frame->requests.empty());
  EXPECT_EQ(frame->requests.back().getWidth(), 936);
  // Device pixels now: the limiter switch is at 1.5 times its place.
  Click(468, 598);
  EXPECT_EQ(Value(kLimiter), 0.0);

  // Closing and reopening builds the editor again at the scale, with the mode's labels.
  plug->SetParamFromDelegate(kMeasureMode, kModeDialog);
  plug->OnParamChange(kMeasureMode, iplug::kUI, -1);
  Close();
  EXPECT_FALSE(plug->mUIOpen);
  Open();
  ASSERT_NE(plug->GetUI(), nullptr);
  EXPECT_EQ(EditorSize(), std::make_pair(936, 750));
  EXPECT_EQ(plug->mModeLabelIdx[4], 8);
  EXPECT_FALSE(plug->GetUI()->GetControl(8)->IsHidden());
  EXPECT_FALSE(plug->GetUI()->GetControl(13)->IsHidden());
  EXPECT_TRUE(plug->GetUI()->GetControl(4)->IsHidden());
}

TEST_F(EditorX11Test, OpensAtTheDefaultPresetsScale) {
  // "GUI Scale" 1.5 before the first editor (as a default preset gives it).
  plug->SetParamFromDelegate(kGuiScale, 1.5);
  plug->OnParamChange(kGuiScale, iplug::kUI, -1);
  Open();
  EXPECT_EQ(EditorSize(), std::make_pair(936, 750));
  // Drawn: the panel, not the host's grey, in the bottom right corner.
  EXPECT_NE(host->Pixel(Editor(), 900, 700), 0x303030u);
}

}  // namespace
