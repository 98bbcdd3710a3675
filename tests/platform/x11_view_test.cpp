// The editor view in a real X server (a private Xvfb), attached to a host's window and driven
// as Ardour 7 drives it: run loop from the frame, synchronous onSize from resizeView, events
// sent to the editor's own window, hiding, closing, reopening and destroying with it open.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/igraphics/IGraphicsLinux.h"
#include "platform/iplug/IPlugVST3.h"
#include "test_host.h"
#include "x11_host.h"

namespace {

using namespace iplug;
using namespace iplug::igraphics;
using namespace Steinberg;

constexpr unsigned long kBlue = 0x0000FF;
constexpr unsigned long kRed = 0xFF0000;

// Blue while off, red while on; a click toggles.
class ColorSwitch : public ISwitchControlBase {
 public:
  ColorSwitch(const IRECT& bounds, int paramIdx) : ISwitchControlBase(bounds, paramIdx) {}
  void Draw(IGraphics& g) override {
    g.FillRect(GetValue() > 0.5 ? IColor(255, 255, 0, 0) : IColor(255, 0, 0, 255), mRECT);
  }
};

// A click opens the text entry for the parameter.
class EntryField : public IControl {
 public:
  EntryField(const IRECT& bounds, int paramIdx) : IControl(bounds, paramIdx) {
    DisablePrompt(false);
  }
  void OnMouseDown(float, float, const IMouseMod&) override { PromptUserInput(0); }
  void Draw(IGraphics& g) override { g.FillRect(IColor(255, 40, 40, 40), mRECT); }
};

class ViewPlug : public IPlugVST3 {
 public:
  enum { kSwitch = 0, kLevel, kNumParams };
  static Config MakeConfig() {
    Config config;
    config.nParams = kNumParams;
    config.nPresets = 1;
    config.channelIOStr = "2-2";
    config.pluginName = "ViewPlug";
    config.plugHasUI = true;
    config.plugWidth = 200;
    config.plugHeight = 100;
    return config;
  }
  explicit ViewPlug(float scale = 1.f) : IPlugVST3(InstanceInfo{}, MakeConfig()) {
    GetParam(kSwitch)->InitBool("Switch", false);
    GetParam(kLevel)->InitDouble("Level", -20.0, -24.0, 0.0, 0.1, "dB");
    mMakeGraphicsFunc = [this, scale] { return new IGraphicsLinux(*this, 200, 100, 60, scale); };
    mLayoutFunc = [this](IGraphics* g) {
      ++layouts;
      if (!g->DrawContextValid() || g->NControls() > 0) return;
      g->AttachTextEntryControl();
      g->AttachPopupMenuControl();
      g->SetScaleConstraints(0.5f, 3.f);
      g->AttachControl(new ColorSwitch(IRECT(0, 0, 100, 100), kSwitch));
      g->AttachControl(new EntryField(IRECT(100, 0, 200, 50), kLevel));
    };
  }
  void OnUIOpen() override { ++opens; }
  void OnUIClose() override { ++closes; }
  IGraphicsLinux* Graphics() { return static_cast<IGraphicsLinux*>(GetUI()); }
  int layouts = 0, opens = 0, closes = 0;
};

class X11ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    host = std::make_unique<x11host::HostWindow>(200, 100);
    ASSERT_NE(host->display, nullptr);
    runLoop = new x11host::RunLoop();
    handler = new testhost::ComponentHandler();
  }
  void TearDown() override {
    if (view) view->release();
    if (plug) Release(plug);
    if (frame) frame->release();
    handler->release();
    runLoop->release();
    host.reset();
  }
  void MakePlug(float scale = 1.f) {
    plug = new ViewPlug(scale);
    Vst::IComponent* component = plug;
    Vst::IEditController* controller = plug;
    component->initialize(nullptr);
    controller->initialize(nullptr);
    controller->setComponentHandler(handler);
  }
  static void Release(ViewPlug*& p) {
    Vst::IComponent* component = p;
    static_cast<Vst::IEditController*>(p)->terminate();
    component->terminate();
    component->release();
    p = nullptr;
  }
  // Ardour's order: throw-away views first, then setFrame, content scale, sizes, attached.
  void OpenLikeArdour(bool withRunLoop = true) {
    Vst::IEditController* controller = plug;
    IPlugView* probe = controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    probe->release();
    view = controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    frame = new x11host::Frame(withRunLoop ? runLoop : nullptr, host->display, host->window);
    view->setFrame(frame);
    IPtr<IPlugViewContentScaleSupport> scaling = QueryInterface<IPlugViewContentScaleSupport>(view);
    ASSERT_TRUE(scaling);
    EXPECT_EQ(scaling->setContentScaleFactor(1.f), kResultTrue);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    frame->SetCurrent(size);
    EXPECT_EQ(view->canResize(), kResultTrue);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host->window), kPlatformTypeX11EmbedWindowID),
              kResultOk);
  }
  Window Editor() {
    const auto children = host->Children();
    return children.size() == 1 ? children[0] : 0;
  }

  x11host::XvfbServer server;
  std::unique_ptr<x11host::HostWindow> host;
  x11host::RunLoop* runLoop = nullptr;
  x11host::Frame* frame = nullptr;
  testhost::ComponentHandler* handler = nullptr;
  ViewPlug* plug = nullptr;
  IPlugView* view = nullptr;
  unsigned long time = 1000;
};

TEST_F(X11ViewTest, AttachedEditorDrawsTakesClicksAndResizesThroughTheHost) {
  MakePlug();
  OpenLikeArdour();
  EXPECT_EQ(plug->opens, 1);
  // One fd and two timers (idle 20 ms, redraw 16 ms); nothing refused.
  EXPECT_EQ(runLoop->NFds(), 1u);
  EXPECT_EQ(runLoop->NTimers(), 2u);
  EXPECT_EQ(runLoop->NRefused(), 0);
  const Window editor = Editor();
  ASSERT_NE(editor, 0u) << "one child window, made directly in the parent";
  XWindowAttributes attributes = host->Attributes(editor);
  EXPECT_EQ(attributes.width, 200);
  EXPECT_EQ(attributes.height, 100);
  EXPECT_EQ(attributes.map_state, IsViewable);

  runLoop->Run(100);
  EXPECT_EQ(host->Pixel(editor, 50, 50), kBlue);
  host->Click(editor, 50, 50, time);
  runLoop->Run(100);
  EXPECT_DOUBLE_EQ(plug->GetParam(ViewPlug::kSwitch)->Value(), 1.0);
  ASSERT_FALSE(handler->edits.empty());
  EXPECT_EQ(handler->edits.back(), std::make_pair(Vst::ParamID{ViewPlug::kSwitch}, 1.0));
  EXPECT_EQ(host->Pixel(editor, 50, 50), kRed);

  // A scale change asks the host; its onSize(new), onSize(old), onSize(new) ends at the new size.
  plug->Graphics()->Resize(200, 100, 1.5f);
  ASSERT_EQ(frame->requests.size(), 1u);
  EXPECT_EQ(frame->requests[0].getWidth(), 300);
  runLoop->Run(100);
  attributes = host->Attributes(editor);
  EXPECT_EQ(attributes.width, 300);
  EXPECT_EQ(attributes.height, 150);
  EXPECT_EQ(host->Pixel(editor, 140, 140), kRed);
  host->Click(editor, 140, 140, time);  // device pixels: (93, 93) in the editor
  runLoop->Run(100);
  EXPECT_DOUBLE_EQ(plug->GetParam(ViewPlug::kSwitch)->Value(), 0.0);
  EXPECT_EQ(host->Pixel(editor, 140, 140), kBlue);

  // Wheel buttons reach the editor as wheel steps (the switch ignores them: nothing sent).
  const size_t edits = handler->edits.size();
  host->Click(editor, 40, 40, time, Button4);
  runLoop->Run(50);
  EXPECT_EQ(handler->edits.size(), edits);
}

TEST_F(X11ViewTest, SizeAnswersBeforeAttachAndHostSizesKeepTheAspect) {
  MakePlug(1.5f);
  Vst::IEditController* controller = plug;
  view = controller->createView(Vst::ViewType::kEditor);
  ASSERT_NE(view, nullptr);
  IPtr<IPlugViewContentScaleSupport> scaling = QueryInterface<IPlugViewContentScaleSupport>(view);
  ASSERT_TRUE(scaling);
  scaling->setContentScaleFactor(2.f);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 600);  // 200 x draw scale 1.5 x content scale 2
  EXPECT_EQ(size.getHeight(), 300);
  scaling->setContentScaleFactor(1.f);

  const struct {
    int w, h;
    int expectedW, expectedH;
  } constraints[] = {
      {1000, 100, 200, 100}, {50, 25, 100, 50}, {4000, 2000, 600, 300}, {400, 300, 400, 200}};
  for (const auto& c : constraints) {
    ViewRect rect{10, 10, 10 + c.w, 10 + c.h};
    EXPECT_EQ(view->checkSizeConstraint(&rect), kResultTrue);
    EXPECT_EQ(rect.getWidth(), c.expectedW) << c.w << "x" << c.h;
    EXPECT_EQ(rect.getHeight(), c.expectedH) << c.w << "x" << c.h;
  }

  frame = new x11host::Frame(runLoop, host->display, host->window);
  view->setFrame(frame);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(host->window), kPlatformTypeX11EmbedWindowID),
            kResultOk);
  EXPECT_EQ(host->Attributes(Editor()).width, 300);
  // The host sizes the window itself: the editor follows with its draw scale.
  ViewRect hostSize{0, 0, 400, 200};
  EXPECT_EQ(view->onSize(&hostSize), kResultOk);
  EXPECT_FLOAT_EQ(plug->Graphics()->GetDrawScale(), 2.f);
  runLoop->Run(50);
  EXPECT_EQ(host->Attributes(Editor()).width, 400);
  EXPECT_TRUE(frame->requests.empty()) << "no resizeView from inside onSize";
}

TEST_F(X11ViewTest, TextEntryTakesTheFocusAndEndsOnReturn) {
  MakePlug();
  OpenLikeArdour();
  const Window editor = Editor();
  runLoop->Run(50);
  host->Click(editor, 150, 25, time);
  runLoop->Run(100);
  ASSERT_TRUE(plug->Graphics()->GetTextEntryControl()->IsEditing());
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(host->display, &focus, &revert);
  EXPECT_EQ(focus, editor);
  for (KeySym key : {XK_minus, XK_6, XK_Return}) host->Key(editor, key);
  runLoop->Run(100);
  EXPECT_FALSE(plug->Graphics()->GetTextEntryControl()->IsEditing());
  EXPECT_DOUBLE_EQ(plug->GetParam(ViewPlug::kLevel)->Value(), -6.0);
  XGetInputFocus(host->display, &focus, &revert);
  EXPECT_NE(focus, editor) << "the focus goes back when the entry ends";

  // Escape ends an entry without a value.
  host->Click(editor, 150, 25, time);
  runLoop->Run(50);
  for (KeySym key : {XK_1, XK_Escape}) host->Key(editor, key);
  runLoop->Run(100);
  EXPECT_FALSE(plug->Graphics()->GetTextEntryControl()->IsEditing());
  EXPECT_DOUBLE_EQ(plug->GetParam(ViewPlug::kLevel)->Value(), -6.0);
}

TEST_F(X11ViewTest, HiddenEditorDrawsNothingUntilShown) {
  MakePlug();
  OpenLikeArdour();
  runLoop->Run(100);
  XUnmapWindow(host->display, host->window);
  XSync(host->display, False);
  const int frames = plug->Graphics()->NFramesDrawn();
  plug->SendParameterValueFromDelegate(ViewPlug::kSwitch, 1.0, true);
  runLoop->Run(150);
  EXPECT_EQ(plug->Graphics()->NFramesDrawn(), frames) << "timers keep firing, drawing waits";
  XMapWindow(host->display, host->window);
  XSync(host->display, False);
  runLoop->Run(150);
  EXPECT_GT(plug->Graphics()->NFramesDrawn(), frames);
  EXPECT_EQ(host->Pixel(Editor(), 50, 50), kRed);
}

// What the host sets while its window hides the editor, or while the editor is closed, is on
// show when the editor is seen again, and nothing goes back to the host.
TEST_F(X11ViewTest, HostChangesWhileHiddenOrClosedShowWhenSeenAgain) {
  MakePlug();
  OpenLikeArdour();
  runLoop->Run(100);
  EXPECT_EQ(host->Pixel(Editor(), 50, 50), kBlue);
  XUnmapWindow(host->display, host->window);
  XSync(host->display, False);
  EXPECT_EQ(plug->setParamNormalized(ViewPlug::kSwitch, 1.0), kResultOk);
  runLoop->Run(150);
  XMapWindow(host->display, host->window);
  XSync(host->display, False);
  runLoop->Run(150);
  EXPECT_EQ(host->Pixel(Editor(), 50, 50), kRed);

  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(plug->setParamNormalized(ViewPlug::kSwitch, 0.0), kResultOk);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(host->window), kPlatformTypeX11EmbedWindowID),
            kResultOk);
  runLoop->Run(100);
  EXPECT_EQ(host->Pixel(Editor(), 50, 50), kBlue);
  EXPECT_TRUE(handler->calls.empty());
}

TEST_F(X11ViewTest, CloseReopenAndDestroyWithTheEditorOpen) {
  MakePlug();
  OpenLikeArdour();
  runLoop->Run(50);
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(plug->closes, 1);
  EXPECT_TRUE(host->Children().empty());
  EXPECT_EQ(runLoop->NFds(), 0u);
  EXPECT_EQ(runLoop->NTimers(), 0u) << "the idle timer left the frame's run loop with the view";
  EXPECT_EQ(plug->GetUI(), nullptr);

  ASSERT_EQ(view->attached(reinterpret_cast<void*>(host->window), kPlatformTypeX11EmbedWindowID),
            kResultOk);
  EXPECT_EQ(plug->layouts, 2);
  EXPECT_EQ(plug->Graphics()->NControls(), 2);
  EXPECT_EQ(runLoop->NFds(), 1u);
  EXPECT_EQ(runLoop->NRefused(), 0);
  runLoop->Run(50);
  EXPECT_EQ(host->Pixel(Editor(), 50, 50), kBlue);

  // The host lets go of plug-in and view while the editor is open, in either order.
  Release(plug);
  runLoop->Run(30);
  view->release();
  view = nullptr;
  EXPECT_TRUE(host->Children().empty());
  EXPECT_EQ(runLoop->NFds(), 0u);
  EXPECT_EQ(runLoop->NTimers(), 0u);
}

// Without a run loop the platform's timer thread drives the editor, under the wrapper's lock.
TEST_F(X11ViewTest, WithoutARunLoopTheTimerThreadDrivesTheEditor) {
  MakePlug();
  OpenLikeArdour(false);
  EXPECT_EQ(runLoop->NTimers(), 0u);
  const Window editor = Editor();
  ASSERT_NE(editor, 0u);
  host->Click(editor, 50, 50, time);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (plug->GetParam(ViewPlug::kSwitch)->Value() < 0.5 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_DOUBLE_EQ(plug->GetParam(ViewPlug::kSwitch)->Value(), 1.0);
  {
    std::lock_guard<iplug::HostCallMutex> lock(plug->GetMainThreadMutex());
    EXPECT_FALSE(handler->edits.empty());
  }
  // A redraw in progress on the thread while the host closes the editor.
  plug->SendParameterValueFromDelegate(ViewPlug::kSwitch, 0.0, true);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(host->Children().empty());
}

}  // namespace
