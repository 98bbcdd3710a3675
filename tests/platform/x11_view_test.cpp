// The editor view in a real X server (a private Xvfb), attached to a host's window and driven
// as Ardour 7 drives it: run loop from the frame, synchronous onSize from resizeView, events
// sent to the editor's own window, hiding, closing, reopening and destroying with it open.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/igraphics/IGraphicsLinux.h"
#include "platform/igraphics/IPlugVST3View.h"
#include "tests/platform/test_host.h"
#include "tests/platform/x11_host.h"

namespace {

using namespace iplug;
using namespace iplug::igraphics;
using namespace Steinberg;

constexpr unsigned long kBlue = 0x0000FF;
constexpr unsigned long kRed = 0xFF0000;
constexpr unsigned long kFill = 0x008000;  // beside the editor where the host's window is larger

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

class ViewPlug : public IPlugVST3Editor<> {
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
  explicit ViewPlug(float scale = 1.f, int width = 200, int height = 100)
      : IPlugVST3Editor(InstanceInfo{}, MakeConfig()) {
    GetParam(kSwitch)->InitBool("Switch", false);
    GetParam(kLevel)->InitDouble("Level", -20.0, -24.0, 0.0, 0.1, "dB");
    mMakeGraphicsFunc = [this, scale, width, height] {
      return new IGraphicsLinux(*this, width, height, 60, scale);
    };
    mLayoutFunc = [this](IGraphics* g) {
      ++layouts;
      if (!g->DrawContextValid() || g->NControls() > 0) return;
      g->AttachTextEntryControl();
      g->AttachPopupMenuControl();
      g->SetScaleConstraints(0.5f, 3.f);
      g->SetWindowFillColor(IColor(255, 0, 128, 0));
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
  void MakePlug(float scale = 1.f, int width = 200) {
    plug = new ViewPlug(scale, width);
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

  // Declared first, so it is running before SetUp opens a display and is destroyed after the other
  // members.
  x11host::XvfbServer server;
  std::unique_ptr<x11host::HostWindow> host;
  x11host::RunLoop* runLoop = nullptr;
  x11host::Frame* frame = nullptr;
  testhost::ComponentHandler* handler = nullptr;
  ViewPlug* plug = nullptr;
  IPlugView* view = nullptr;
  // Event time in milliseconds, moved on by each Click so that successive clicks stay separate.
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

  // Events and redraws happen only inside Run, so each check of a pixel or value needs a run
  // before it.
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
  // Exactly one request: the old size in the middle of the frame's three onSize calls must not
  // make the editor ask again.
  ASSERT_EQ(frame->requests.size(), 1u);
  EXPECT_EQ(frame->requests[0].getWidth(), 300);
  runLoop->Run(100);
  attributes = host->Attributes(editor);
  EXPECT_EQ(attributes.width, 300);
  EXPECT_EQ(attributes.height, 150);
  // The switch's 100 units now cover 150 device pixels, so this point is red only if the drawing
  // was scaled along with the window.
  EXPECT_EQ(host->Pixel(editor, 140, 140), kRed);
  host->Click(editor, 140, 140, time);  // device pixels: (93, 93) in the editor
  runLoop->Run(100);
  EXPECT_DOUBLE_EQ(plug->GetParam(ViewPlug::kSwitch)->Value(), 0.0);
  EXPECT_EQ(host->Pixel(editor, 140, 140), kBlue);

  // Wheel buttons reach the editor as wheel steps (the switch ignores them: nothing sent).
  const size_t edits = handler->edits.size();
  host->Click(editor, 40, 40, time, Button4);
  runLoop->Run(50);
  // Compares the count because a repeated edit with an unchanged value would not show in the last
  // entry.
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
  // A size the host did not agree through checkSizeConstraint is its own layout: the window
  // takes it, the editor keeps its scale and the fill colour shows beside it.
  XResizeWindow(host->display, host->window, 420, 200);
  ViewRect layoutSize{0, 0, 420, 200};
  EXPECT_EQ(view->onSize(&layoutSize), kResultOk);
  EXPECT_FLOAT_EQ(plug->Graphics()->GetDrawScale(), 1.5f);
  runLoop->Run(50);
  EXPECT_EQ(host->Attributes(Editor()).width, 420);
  EXPECT_EQ(host->Pixel(Editor(), 350, 100), kFill);
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 420) << "the view is as large as the host made it";
  // A live resize, checkSizeConstraint and then onSize of its answer: the editor follows.
  ViewRect live{0, 0, 400, 300};
  ASSERT_EQ(view->checkSizeConstraint(&live), kResultTrue);
  EXPECT_EQ(view->onSize(&live), kResultOk);
  EXPECT_FLOAT_EQ(plug->Graphics()->GetDrawScale(), 2.f);
  runLoop->Run(50);
  EXPECT_EQ(host->Attributes(Editor()).width, 400);
  EXPECT_EQ(host->Attributes(Editor()).height, 200);
  EXPECT_EQ(host->Pixel(Editor(), 150, 100), kBlue);
  EXPECT_TRUE(frame->requests.empty()) << "no resizeView from inside onSize";
  // Sizes no X server shows are refused; the window keeps its size.
  ViewRect huge{0, 0, 40000, 100};
  EXPECT_EQ(view->onSize(&huge), kResultFalse);
  EXPECT_EQ(host->Attributes(Editor()).width, 400);
}

// Ardour 7.3 keeps its plug-in window at least as large as the view was at attach and never
// narrower than its toolbar; a smaller size asked while canResize answers false becomes its new
// minimum. A shrinking editor asks so, and once more when the host has not shrunk; what the
// host keeps larger is filled beside the editor, whose scale stays what was chosen.
TEST_F(X11ViewTest, ShrinkingEditorLowersTheHostsMinimumAndFillsWhatTheHostKeeps) {
  MakePlug();
  OpenLikeArdour();
  frame->KeepMinimum(ViewRect{0, 0, 200, 100}, 150);
  const Window editor = Editor();
  runLoop->Run(50);

  plug->Graphics()->Resize(200, 100, 0.5f);  // 100 x 50
  ASSERT_EQ(frame->requests.size(), 1u);
  EXPECT_FALSE(frame->resizableDuringRequests[0]) << "asked as a view of fixed size";
  EXPECT_TRUE(view->canResize() == kResultTrue) << "resizable again after the request";
  EXPECT_EQ(host->Attributes(editor).width, 200) << "the host's window has not shrunk yet";
  runLoop->Run(300);
  ASSERT_EQ(frame->requests.size(), 2u) << "asked once more";
  EXPECT_TRUE(frame->resizableDuringRequests[1]);
  XWindowAttributes attributes = host->Attributes(editor);
  EXPECT_EQ(attributes.width, 150) << "the toolbar's width";
  EXPECT_EQ(attributes.height, 50);
  EXPECT_FLOAT_EQ(plug->Graphics()->GetDrawScale(), 0.5f);
  EXPECT_EQ(host->Pixel(editor, 25, 25), kBlue);
  EXPECT_EQ(host->Pixel(editor, 125, 25), kFill);
  EXPECT_EQ(host->Pixel(editor, 149, 49), kFill);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 150) << "as Ardour's allocation: no onSize when it shows again";
  EXPECT_EQ(size.getHeight(), 50);

  // Hidden and shown, the host sizes the view to its window again: nothing changes.
  XUnmapWindow(host->display, host->window);
  XMapWindow(host->display, host->window);
  ViewRect shown{0, 0, 150, 50};
  EXPECT_EQ(view->onSize(&shown), kResultOk);
  runLoop->Run(100);
  EXPECT_FLOAT_EQ(plug->Graphics()->GetDrawScale(), 0.5f);
  EXPECT_EQ(host->Pixel(editor, 125, 25), kFill);

  // Growing is asked once, resizable.
  plug->Graphics()->Resize(200, 100, 1.f);
  runLoop->Run(300);
  ASSERT_EQ(frame->requests.size(), 3u);
  EXPECT_TRUE(frame->resizableDuringRequests[2]);
  EXPECT_EQ(host->Attributes(editor).width, 200);
  EXPECT_EQ(host->Pixel(editor, 150, 25), 0x282828u) << "the entry field, no fill";
}

// The host's content scale within 0.25 to 4, and only where the window stays within what an
// X server shows; anything else is refused and the editor keeps its last size.
TEST_F(X11ViewTest, ContentScaleOutsideTheSaneRangeIsRefused) {
  const struct {
    float factor;
    tresult result;
    int width;  // of the view afterwards (editor 200 or 4000 wide at draw scale 1)
  } cases[] = {
      {1.f, kResultTrue, 200},           {0.25f, kResultTrue, 50},
      {4.f, kResultTrue, 800},           {0.24f, kResultFalse, 800},
      {4.01f, kResultFalse, 800},        {30.f, kResultFalse, 800},
      {52.f, kResultFalse, 800},         {0.f, kInvalidArgument, 800},
      {-1.f, kInvalidArgument, 800},     {std::nanf(""), kInvalidArgument, 800},
      {INFINITY, kInvalidArgument, 800}, {2.f, kResultTrue, 400},
  };
  for (const bool attached : {false, true}) {
    SCOPED_TRACE(attached ? "attached" : "before attached");
    MakePlug();
    OpenLikeArdour();
    if (!attached) {
      view->removed();
    }
    IPtr<IPlugViewContentScaleSupport> scaling = QueryInterface<IPlugViewContentScaleSupport>(view);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.factor);
      EXPECT_EQ(scaling->setContentScaleFactor(c.factor), c.result);
      runLoop->Run(attached ? 30 : 0);
      ViewRect size;
      ASSERT_EQ(view->getSize(&size), kResultOk);
      EXPECT_EQ(size.getWidth(), c.width);
      EXPECT_EQ(size.getHeight(), c.width / 2);
      if (attached) {
        EXPECT_EQ(host->Attributes(Editor()).width, c.width);
      }
    }
    view->release();
    view = nullptr;
    Release(plug);
    frame->release();
    frame = nullptr;
  }
  // In range, but the window would be wider than 32767 pixels.
  MakePlug(1.f, 10000);
  OpenLikeArdour();
  IPtr<IPlugViewContentScaleSupport> scaling = QueryInterface<IPlugViewContentScaleSupport>(view);
  EXPECT_EQ(scaling->setContentScaleFactor(3.f), kResultTrue);
  EXPECT_EQ(scaling->setContentScaleFactor(4.f), kResultFalse);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 30000);
}

TEST_F(X11ViewTest, TextEntryTakesTheFocusAndEndsOnReturn) {
  MakePlug();
  OpenLikeArdour();
  const Window editor = Editor();
  runLoop->Run(50);
  // The middle of the entry field, which spans 100 to 200 across and 0 to 50 down.
  host->Click(editor, 150, 25, time);
  runLoop->Run(100);
  ASSERT_TRUE(plug->Graphics()->GetTextEntryControl()->IsEditing());
  Window focus = 0;
  int revert = 0;
  // The focus belongs to the whole server, so the host's own connection can ask for it.
  XGetInputFocus(host->display, &focus, &revert);
  EXPECT_EQ(focus, editor);
  // Types -6 and Return. The keys are sent straight to the editor's window whether or not it has
  // the focus, which is why the focus is checked separately above.
  for (KeySym key : {XK_minus, XK_6, XK_Return}) host->Key(editor, key);
  runLoop->Run(100);
  EXPECT_FALSE(plug->Graphics()->GetTextEntryControl()->IsEditing());
  EXPECT_DOUBLE_EQ(plug->GetParam(ViewPlug::kLevel)->Value(), -6.0);
  XGetInputFocus(host->display, &focus, &revert);
  EXPECT_NE(focus, editor) << "the focus goes back when the entry ends";

  // Escape ends an entry without a value.
  host->Click(editor, 150, 25, time);
  runLoop->Run(50);
  // A committed 1 would move the level away from -6, so the unchanged value below shows that the
  // text was dropped.
  for (KeySym key : {XK_1, XK_Escape}) host->Key(editor, key);
  runLoop->Run(100);
  EXPECT_FALSE(plug->Graphics()->GetTextEntryControl()->IsEditing());
  EXPECT_DOUBLE_EQ(plug->GetParam(ViewPlug::kLevel)->Value(), -6.0);
}

TEST_F(X11ViewTest, HiddenEditorDrawsNothingUntilShown) {
  MakePlug();
  OpenLikeArdour();
  runLoop->Run(100);
  // Unmaps the parent and not the editor: the child stays mapped but is no longer viewable, so its
  // own map flag would not reveal the change.
  XUnmapWindow(host->display, host->window);
  XSync(host->display, False);
  // No timer can fire between this reading and the next Run, so the count is exact.
  const int frames = plug->Graphics()->NFramesDrawn();
  // Gives the hidden editor something to redraw; the red pixel at the end shows that the change
  // was kept until the window came back.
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
  // Only the window side closes here. The test still holds its reference, and the same view is
  // attached again below.
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(plug->closes, 1);
  EXPECT_TRUE(host->Children().empty());
  EXPECT_EQ(runLoop->NFds(), 0u);
  EXPECT_EQ(runLoop->NTimers(), 0u) << "the idle timer left the frame's run loop with the view";
  EXPECT_EQ(plug->GetUI(), nullptr);

  ASSERT_EQ(view->attached(reinterpret_cast<void*>(host->window), kPlatformTypeX11EmbedWindowID),
            kResultOk);
  // One layout for each attach, because removing the view also dropped the graphics object and its
  // controls.
  EXPECT_EQ(plug->layouts, 2);
  // The switch and the entry field; the text entry and popup menu controls are not part of this
  // count.
  EXPECT_EQ(plug->Graphics()->NControls(), 2);
  EXPECT_EQ(runLoop->NFds(), 1u);
  EXPECT_EQ(runLoop->NRefused(), 0);
  runLoop->Run(50);
  EXPECT_EQ(host->Pixel(Editor(), 50, 50), kBlue);

  // The host lets go of plug-in and view while the editor is open, in either order.
  Release(plug);
  // Runs callbacks with the host's plug-in reference gone and the view still open, so a handler
  // that relied on that reference would fail here. The opposite order, view before plug-in, is
  // what TearDown does after tests that leave the editor open.
  runLoop->Run(30);
  view->release();
  // Cleared so that TearDown does not release the view a second time.
  view = nullptr;
  EXPECT_TRUE(host->Children().empty());
  EXPECT_EQ(runLoop->NFds(), 0u);
  EXPECT_EQ(runLoop->NTimers(), 0u);
}

// The host's own Xlib handlers, as a toolkit installs them. Xlib's default ones, and GTK's, end
// the process; these count, and end it only where a host's would have to.
int gHostErrors = 0;
int HostErrorHandler(Display*, XErrorEvent*) {
  ++gHostErrors;
  return 0;
}
int HostIOErrorHandler(Display*) {
  std::fprintf(stderr, "the host's I/O error handler was called: a host would exit here\n");
  std::_Exit(3);
}

class X11ErrorTest : public X11ViewTest {
 protected:
  void SetUp() override {
    X11ViewTest::SetUp();
    gHostErrors = 0;
    XSetErrorHandler(&HostErrorHandler);
    XSetIOErrorHandler(&HostIOErrorHandler);
  }
  void TearDown() override {
    X11ViewTest::TearDown();
    XSetErrorHandler(nullptr);
    XSetIOErrorHandler(nullptr);
  }
};

// Protocol errors on the editor's own connection stay with the editor; the host's own errors
// still reach its handler, and its handlers are back once the editor's connection closed.
TEST_F(X11ErrorTest, ProtocolErrorsOfTheEditorNeverReachTheHostsHandler) {
  MakePlug();
  OpenLikeArdour();
  runLoop->Run(50);
  // The host destroys the editor's window behind its back: its next requests on it fail.
  XDestroyWindow(host->display, Editor());
  XSync(host->display, False);
  plug->SendParameterValueFromDelegate(ViewPlug::kSwitch, 1.0, true);
  plug->Graphics()->Resize(200, 100, 1.5f);
  runLoop->Run(100);
  EXPECT_EQ(gHostErrors, 0);
  XDestroyWindow(host->display, host->window + 1000);  // no such window
  XSync(host->display, False);
  EXPECT_EQ(gHostErrors, 1);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(XSetErrorHandler(&HostErrorHandler), &HostErrorHandler);
  EXPECT_EQ(XSetIOErrorHandler(&HostIOErrorHandler), &HostIOErrorHandler);
}

// The server drops the editor's connection (here at the host's request, as after a server-side
// limit): the process goes on, the run loop stops watching the dead connection, and the editor
// opens again on a new one. With the run loop and with the platform's timer thread.
TEST_F(X11ErrorTest, LostEditorConnectionLeavesTheHostRunning) {
  const struct {
    const char* name;
    bool withRunLoop;
    bool requestAtOnce;  // a request of the editor meets the closed connection inside Xlib
  } cases[] = {
      {"run loop", true, false}, {"timer thread", false, false}, {"a request at once", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_THREAD__)
    // Xlib then unlocks the display once more than it locked it, after its exit handler.
    if (c.requestAtOnce) continue;
#endif
    const bool withRunLoop = c.withRunLoop;
    MakePlug();
    OpenLikeArdour(withRunLoop);
    runLoop->Run(50);
    const Window editor = Editor();
    ASSERT_NE(editor, 0u);
    XKillClient(host->display, editor);
    XSync(host->display, False);
    if (c.requestAtOnce) {
      std::lock_guard<iplug::HostCallMutex> lock(plug->GetMainThreadMutex());
      plug->Graphics()->Resize(200, 100, 1.5f);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      runLoop->Run(20);
      std::lock_guard<iplug::HostCallMutex> lock(plug->GetMainThreadMutex());
      if (plug->Graphics()->GetEventFD() < 0 || std::chrono::steady_clock::now() > deadline) break;
    }
    EXPECT_EQ(plug->Graphics()->GetEventFD(), -1) << "the editor closed its side";
    EXPECT_EQ(runLoop->NFds(), 0u) << "the run loop no longer watches it";
    EXPECT_TRUE(host->Children().empty()) << "the server took the editor's window with it";
    EXPECT_EQ(view->removed(), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host->window), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    for (int i = 0; i < 50 && host->Pixel(Editor(), 50, 50) != kBlue; ++i) runLoop->Run(20);
    EXPECT_EQ(host->Pixel(Editor(), 50, 50), kBlue) << "a new connection draws again";
    view->release();
    view = nullptr;
    Release(plug);
    frame->release();
    frame = nullptr;
  }
  EXPECT_EQ(gHostErrors, 0);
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
