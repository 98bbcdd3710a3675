/*
 * Runs a plug-in's editor in an X11 window and shares the time between the plug-in's timers and
 * descriptors, the scripted steps and the clock of the audio. Open has to succeed first. Pump then
 * moves the audio clock on by one block and lets RunUntil run the steps that are due, with
 * RunLoopOnce filling the time between them; Finish plays out the rest of the script. The plug-in
 * calls back through Frame, which changes the host's timer, descriptor and echo lists directly, so
 * these can change during a call into the plug-in. An error sets mFailed, which stays set and
 * stops the loops.
 */
#include "tools/plugin-host/editor_host.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/igraphics/EditorInspector.h"
#include "platform/vst3/iplugviewcontentscalesupport.h"
#include "tools/plugin-host/window_image.h"

namespace plugin_host {

using namespace Steinberg;

namespace {

// The class holds the connection as void*, which keeps Xlib and its macros out of the header; the
// Xlib calls here cast it back through this.
Display* Dpy(void* display) { return static_cast<Display*>(display); }

// Time a host leaves between the input events of two steps, as a user's hand would.
constexpr std::chrono::milliseconds kStepGap{40};
// Time for the editor to redraw before a snapshot or a dump.
constexpr std::chrono::milliseconds kSettle{120};
// Pointer motions of a drag.
constexpr int kDragMotions = 12;
// How often an await looks at its condition again.
constexpr std::chrono::milliseconds kAwaitPoll{10};
// Longest sleep of the loop while it also runs the host's main loop.
constexpr std::chrono::milliseconds kMainLoopPeriod{10};

std::string SizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

// One registerTimer call. A handler may own several entries with different intervals, so mId and
// not the handler tells them apart when RunLoopOnce looks a due timer up again.
struct EditorHost::Timer {
  Linux::ITimerHandler* mHandler;
  std::chrono::milliseconds mInterval;
  Clock::time_point mNextDue;
  long long mId;
};

// One watched descriptor. mFd is unique in the list because registerEventHandler refuses a second
// entry for it, while one handler may watch several descriptors.
struct EditorHost::FdHandler {
  Linux::IEventHandler* mHandler;
  int mFd;
  long long mId;
};

// The host's IPlugFrame, which also offers the run loop as Ardour's does. Host-owned.
class EditorHost::Frame : public IPlugFrame, public Linux::IRunLoop {
 public:
  explicit Frame(EditorHost& host) : mHost(host) {}

  // Both bases derive from FUnknown, so each interface needs its own cast. FUnknown is answered
  // through IPlugFrame, which gives one object one identity. With mFrameRunLoop off, the run loop
  // is denied as if the frame did not have it.
  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (IIDEqual(iid, FUnknown::iid) || IIDEqual(iid, IPlugFrame::iid)) {
      *obj = static_cast<IPlugFrame*>(this);
    } else if (IIDEqual(iid, Linux::IRunLoop::iid) && mHost.mOptions.mFrameRunLoop) {
      *obj = static_cast<Linux::IRunLoop*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    // The pointer handed out carries a reference, which the caller gives back with release.
    addRef();
    return kResultOk;
  }
  uint32 addRef() override { return ++mRefs; }
  uint32 release() override {
    // At 1 only the host's own reference is left, so this release is one too many. The count stays
    // at 1 and the frame lives on.
    if (mRefs == 1) {
      std::fprintf(stderr,
                   "plugin-host: warning: the plug-in released the frame more than it took\n");
      return 1;
    }
    return --mRefs;
  }

  tresult resizeView(IPlugView* view, ViewRect* newSize) override {
    return mHost.ResizeView(view, newSize);
  }

  // Ardour's run loop: one handler per fd, no 0 ms timers, unregister drops every entry.
  tresult registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
    // poll ignores negative descriptors, so such an entry could never fire.
    if (!handler || fd < 0) return kInvalidArgument;
    for (const FdHandler& h : mHost.mFdHandlers)
      if (h.mFd == fd) return kInvalidArgument;
    mHost.mFdHandlers.push_back({handler, fd, mHost.mNextTimerId++});
    return kResultTrue;
  }
  tresult unregisterEventHandler(Linux::IEventHandler* handler) override {
    if (!handler) return kInvalidArgument;
    const size_t before = mHost.mFdHandlers.size();
    std::erase_if(mHost.mFdHandlers, [&](const FdHandler& h) { return h.mHandler == handler; });
    // The size tells whether anything matched: three entries reduced to one give kResultTrue,
    // three that stay three give kResultFalse.
    return mHost.mFdHandlers.size() != before ? kResultTrue : kResultFalse;
  }
  tresult registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override {
    // An interval of 0 would be due on each pass and turn the waiting in RunLoopOnce into a busy
    // loop.
    if (!handler || milliseconds == 0) return kInvalidArgument;
    const std::chrono::milliseconds interval(milliseconds);
    // The first call comes one whole interval after registration, not at once.
    mHost.mTimers.push_back({handler, interval, Clock::now() + interval, mHost.mNextTimerId++});
    return kResultTrue;
  }
  tresult unregisterTimer(Linux::ITimerHandler* handler) override {
    if (!handler) return kInvalidArgument;
    const size_t before = mHost.mTimers.size();
    std::erase_if(mHost.mTimers, [&](const Timer& t) { return t.mHandler == handler; });
    return mHost.mTimers.size() != before ? kResultTrue : kResultFalse;
  }

  uint32 Refs() const { return mRefs; }

 private:
  EditorHost& mHost;
  // Starts with the host's own reference. The host's unique_ptr deletes the frame; the count never
  // does.
  uint32 mRefs = 1;
};

EditorHost::EditorHost(const EditorOptions& options, Vst::IEditController* controller)
    : mOptions(options), mController(IPtr<Vst::IEditController>::Share(controller)) {
  // Made once and given to each view in turn, so a view that the script closes and opens again
  // gets the same frame.
  mFrame = std::make_unique<Frame>(*this);
}

// The connection closes last because both calls before it still talk to the X server. A view left
// open by "quit" or by a failed run is removed here; otherwise CloseView finds none and returns.
EditorHost::~EditorHost() {
  CloseView();
  ReturnBorrowedKeycodes();
  if (mDisplay) XCloseDisplay(Dpy(mDisplay));
}

// Returns false so that callers can write "return Fail(...)". Where a caller drops the result, as
// SendKey does, mFailed still ends the run.
bool EditorHost::Fail(const std::string& message) {
  std::fprintf(stderr, "plugin-host: editor: %s\n", message.c_str());
  mFailed = true;
  return false;
}

bool EditorHost::Open() {
  std::string error;
  // Parsed before anything is opened, so a malformed script fails without a connection or a
  // window.
  if (!ParseUiScript(mOptions.mScript, mSteps, error)) return Fail(error);
  mDisplay = XOpenDisplay(nullptr);
  if (!mDisplay) return Fail("cannot open the X display (is DISPLAY set?)");
  int event = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(Dpy(mDisplay), &event, &errorBase, &major, &minor))
    return Fail("the X server has no XTEST extension for scripted input");
  if (!OpenView()) return false;
  // The audio clock starts once the editor is up; the time spent opening it is not counted as time
  // the audio has to catch up with.
  mStart = Clock::now();
  mNextStepAt = mStart + kSettle;
  return true;
}

// The view calls Ardour 7.3 makes, in its order.
bool EditorHost::OpenView() {
  // Ardour first asks throw-away views whether they embed into X11.
  IPlugView* probe = mController->createView("editor");
  if (!probe) return Fail("the plug-in offers no editor view");
  const tresult supported = probe->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID);
  probe->release();
  if (supported != kResultTrue) return Fail("the view does not embed into X11 windows");

  IPlugView* view = mController->createView("editor");
  if (!view) return Fail("createView failed on the second call");
  mView = IPtr<IPlugView>::Adopt(view);
  // mView is set before this call because ResizeView refuses requests for any other view. The
  // frame goes in before attached, so the plug-in can already reach the run loop and ask for a
  // size while it attaches.
  mView->setFrame(mFrame.get());
  mContentScale = mOptions.mContentScale;
  if (auto scale = QueryInterface<IPlugViewContentScaleSupport>(mView.get())) {
    if (scale->setContentScaleFactor(static_cast<float>(mOptions.mContentScale)) != kResultTrue) {
      // The view keeps its own scale.
      std::printf("editor content scale %g refused\n", mOptions.mContentScale);
      mContentScale = 1.0;
    }
  }
  ViewRect size{};
  mView->getSize(&size);
  // The host's window is created at this size, and X rejects a window whose width or height is 0.
  if (mView->getSize(&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0)
    return Fail("getSize before attached failed");
  const bool resizable = mView->canResize() == kResultTrue;

  Display* display = Dpy(mDisplay);
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, screen);
  // StructureNotifyMask makes the server send the MapNotify that is waited for below.
  attributes.event_mask = StructureNotifyMask;
  mParent = XCreateWindow(display, RootWindow(display, screen), 0, 0, size.getWidth(),
                          size.getHeight(), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWBackPixel | CWEventMask, &attributes);
  XStoreName(display, mParent, "plugin-host editor");
  XMapWindow(display, mParent);
  // Wait until the window is on screen (placed by a window manager when one runs).
  for (auto until = Clock::now() + std::chrono::seconds(5); Clock::now() < until;) {
    XEvent e;
    // This check does not block, so the limit of 5 seconds holds. Running into the limit is no
    // failure: the view is then attached all the same.
    if (XCheckTypedWindowEvent(display, mParent, MapNotify, &e)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  XSync(display, False);

  // The window's id itself travels in the pointer argument, not the address of a variable that
  // holds it.
  if (mView->attached(reinterpret_cast<void*>(mParent), kPlatformTypeX11EmbedWindowID) != kResultOk)
    return Fail("attached failed");
  ViewRect attachedSize{};
  mView->getSize(&attachedSize);
  // Taken at the first opening only, so a reopened editor is measured against the same base. A
  // first width of 1600 at content scale 2 gives a base of 800.
  if (mBaseWidth == 0) mBaseWidth = static_cast<int>(std::lround(size.getWidth() / mContentScale));

  // As GTK's socket does: adopt the child, map it when it has no XEmbed info, give it our size.
  XSync(display, False);
  const Window child = PluginWindow();
  if (!child) return Fail("the view created no window in the host's window");
  const Atom xembedInfo = XInternAtom(display, "_XEMBED_INFO", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, child, xembedInfo, 0, 2, False, AnyPropertyType, &type, &format,
                     &items, &after, &data);
  if (data) XFree(data);
  // The type stays None when the window lacks the property. Only its presence counts here, so the
  // values read are freed unused.
  if (type == None) XMapWindow(display, child);
  // The view may have changed its size while it attached, so the later size wins and both windows
  // take it. If that size is empty, the parent keeps the one from before attached.
  if (attachedSize.getWidth() > 0 && attachedSize.getHeight() > 0) {
    XResizeWindow(display, mParent, attachedSize.getWidth(), attachedSize.getHeight());
    XResizeWindow(display, child, attachedSize.getWidth(), attachedSize.getHeight());
  }
  XSync(display, False);
  std::printf("editor opened: %s%s\n",
              SizeText(attachedSize.getWidth(), attachedSize.getHeight()).c_str(),
              resizable ? " resizable" : "");
  std::fflush(stdout);
  return true;
}

// As Ardour when it destroys the plug-in window.
void EditorHost::CloseView() {
  // A second call finds no view and does nothing, so the close step, Finish and the destructor can
  // each call this.
  if (!mView) return;
  // The order matters. During removed the view still has its frame and can unregister its timers
  // and descriptors there. The parent window goes last, since destroying it also destroys the
  // plug-in's window inside it.
  mView->removed();
  mView->setFrame(nullptr);
  mView.Reset();
  // Pending echoes were meant for the view just released; a view opened later must not receive
  // them.
  mEchoes.clear();
  if (mDisplay && mParent) {
    XDestroyWindow(Dpy(mDisplay), mParent);
    XSync(Dpy(mDisplay), False);
  }
  mParent = 0;
  if (!mTimers.empty() || !mFdHandlers.empty()) {
    std::fprintf(stderr,
                 "plugin-host: editor: the plug-in left %zu timer(s) and %zu event handler(s) "
                 "registered after its view was removed\n",
                 mTimers.size(), mFdHandlers.size());
  }
  std::printf("editor closed\n");
  std::fflush(stdout);
}

tresult EditorHost::ResizeView(IPlugView* view, ViewRect* rect) {
  // Turns down a request from a view that is not the current one, such as the probe in OpenView.
  if (!view || !rect || view != mView.get()) return kInvalidArgument;
  // onSize may ask for a resize, which would call onSize again without end. The flag breaks that
  // circle and is also set while RunLoopOnce delivers the echoes.
  if (mInOnSize) {
    std::fprintf(stderr, "plugin-host: editor: resizeView called from inside onSize\n");
    return kResultFalse;
  }
  const int width = rect->getWidth();
  const int height = rect->getHeight();
  if (width <= 0 || height <= 0) return kInvalidArgument;
  Display* display = Dpy(mDisplay);
  XWindowAttributes old{};
  const Window child = PluginWindow();
  // Read before the resize, as the echoes need the old size. Without a child it stays 0 x 0 and no
  // echoes are queued.
  if (child) XGetWindowAttributes(display, child, &old);
  XResizeWindow(display, mParent, width, height);
  if (child) XResizeWindow(display, child, width, height);
  XSync(display, False);
  std::printf("editor resize request: %s\n", SizeText(width, height).c_str());
  std::fflush(stdout);
  // The windows already have the new size when the view hears of it, and it hears of it before
  // resizeView returns to the plug-in.
  ViewRect newSize{0, 0, width, height};
  mInOnSize = true;
  view->onSize(&newSize);
  mInOnSize = false;
  // GTK's allocation then passes through the old size once more before it settles.
  if (old.width > 0 && (old.width != width || old.height != height)) {
    // Going from 800 x 600 to 1000 x 750 queues 800 x 600 and then 1000 x 750. A later RunLoopOnce
    // delivers them in that order, so the view ends at the new size; the X windows are not resized
    // again.
    mEchoes.push_back(ViewRect{0, 0, old.width, old.height});
    mEchoes.push_back(newSize);
  }
  return kResultOk;
}

// Asks the server each time instead of keeping the id, since the plug-in can replace its window.
// XQueryTree lists children from bottom to top, so this is the lowest one; 0 means there is none.
unsigned long EditorHost::PluginWindow() {
  if (!mDisplay || !mParent) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(Dpy(mDisplay), mParent, &root, &parent, &children, &count)) return 0;
  const Window first = count > 0 ? children[0] : 0;
  if (children) XFree(children);
  return first;
}

// The parent window selects structure events that nothing reads after OpenView. Dropping them
// keeps Xlib's queue from growing.
void EditorHost::DrainHostEvents() {
  Display* display = Dpy(mDisplay);
  while (XPending(display)) {
    XEvent e;
    XNextEvent(display, &e);
  }
}

// One pass of the main loop: readable fds, due timers, the size echoes; waits at most until
// `deadline` for something to do.
void EditorHost::RunLoopOnce(Clock::time_point deadline) {
  DrainHostEvents();
  Clock::time_point wake = deadline;
  // The wait ends at the earliest of the deadline, the next timer and, after the audio, the main
  // loop's period.
  for (const Timer& t : mTimers) wake = std::min(wake, t.mNextDue);
  const bool mainLoop = mAudioEnded && mMainLoop;
  if (mainLoop) wake = std::min(wake, Clock::now() + kMainLoopPeriod);
  std::vector<pollfd> fds;
  for (const FdHandler& h : mFdHandlers) fds.push_back({h.mFd, POLLIN, 0});
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
  // An overdue timer makes the wait negative, which poll would take as waiting without limit,
  // hence the lower bound of 0. Fractions are cut: with 2.7 ms left it waits 2 ms, and the
  // caller's loop makes another pass.
  const int timeout = static_cast<int>(std::clamp<long long>(wait.count(), 0, 1000));
  if (!fds.empty()) {
    ::poll(fds.data(), fds.size(), timeout);
  } else if (timeout > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
  }
  // Handlers may unregister themselves or others from their callbacks: look each one up again.
  for (const pollfd& p : fds) {
    // A hangup or an error also wakes the handler, so it can notice that its descriptor has come
    // to an end.
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    auto it = std::find_if(mFdHandlers.begin(), mFdHandlers.end(),
                           [&](const FdHandler& h) { return h.mFd == p.fd; });
    if (it != mFdHandlers.end()) it->mHandler->onFDIsSet(p.fd);
  }
  // Ids are collected before any callback runs, because onTimer can add or erase entries and
  // invalidate iterators. A timer registered by a callback waits for a later pass.
  std::vector<long long> due;
  const Clock::time_point now = Clock::now();
  for (const Timer& t : mTimers)
    if (t.mNextDue <= now) due.push_back(t.mId);
  for (long long id : due) {
    auto it =
        std::find_if(mTimers.begin(), mTimers.end(), [&](const Timer& t) { return t.mId == id; });
    if (it == mTimers.end()) continue;
    // Like a GLib timeout: the next call one interval after this one, no catching up.
    it->mNextDue = Clock::now() + it->mInterval;
    // The next due time is set before this call because the callback may erase or move the entry;
    // "it" must not be used afterwards. A 50 ms timer due at 100 and served at 120 is next due at
    // 170.
    it->mHandler->onTimer();
  }
  if (!mEchoes.empty() && mView) {
    std::vector<ViewRect> echoes;
    // The swap empties the list first, so each echo is delivered once and code run by onSize can
    // change mEchoes without disturbing this walk.
    echoes.swap(mEchoes);
    for (ViewRect& r : echoes) {
      mInOnSize = true;
      mView->onSize(&r);
      mInOnSize = false;
      if (!mView) break;
    }
  }
  if (mainLoop) {
    // The instant reported is also the start of the next span, so no time is lost or counted twice
    // between calls.
    const Clock::time_point at = Clock::now();
    mMainLoop(std::chrono::duration<double, std::milli>(at - mMainLoopAt).count());
    mMainLoopAt = at;
  }
}

bool EditorHost::RunUntil(Clock::time_point until) {
  while (!mFailed) {
    const Clock::time_point now = Clock::now();
    // A due step is tried before "until" is checked, so Finish can pass a step's own due time and
    // have it run.
    if (mNextStep < mSteps.size() && now >= mNextStepAt) {
      const UiStep& step = mSteps[mNextStep];
      if (step.kind == UiStepKind::kAwaitValue || step.kind == UiStepKind::kAwaitFile) {
        // The script holds here while the run loop and the audio go on.
        if (!mAwaiting) {
          mAwaiting = true;
          mAwaitGivesUpAt = now + std::chrono::milliseconds(mOptions.mAwaitLimitMilliseconds);
        }
        const bool met = AwaitMet(step);
        // AwaitMet returns false both for "not yet" and for an error; mFailed tells the two apart.
        if (mFailed) return false;
        if (!met) {
          // Checked after the condition, so a condition that holds at the last look counts even
          // when the limit has passed.
          if (now >= mAwaitGivesUpAt)
            return Fail("'" + step.source + "': not met after " +
                        std::to_string(mOptions.mAwaitLimitMilliseconds) + " ms");
          // Makes the same step due again shortly. The hold can span many Pump calls, which is why
          // mAwaiting and the time to give up are members.
          mNextStepAt = now + kAwaitPoll;
          continue;
        }
        mAwaiting = false;
      }
      // The index and the usual gap are set before the step runs, so that the step can override
      // them: "wait" and "open" move mNextStepAt, "quit" moves mNextStep.
      ++mNextStep;
      mNextStepAt = Clock::now() + kStepGap;
      if (!RunStep(step)) return false;
      continue;
    }
    if (now >= until) break;
    Clock::time_point deadline = until;
    // Keeps RunLoopOnce from sleeping past the next step.
    if (mNextStep < mSteps.size()) deadline = std::min(deadline, mNextStepAt);
    RunLoopOnce(deadline);
  }
  return !mFailed;
}

bool EditorHost::Pump(double milliseconds) {
  // Deadlines come from the total since mStart, so one late block does not delay those after it.
  // Blocks of 512 samples at 48 kHz last 10.667 ms; after 300 of them the deadline is mStart plus
  // 3200 ms. If it has already passed, Pump does not wait.
  mAudioMilliseconds += milliseconds;
  const auto played = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::milli>(mAudioMilliseconds));
  return RunUntil(mStart + played);
}

bool EditorHost::Finish() {
  mAudioEnded = true;
  // The main loop's clock starts here, so its first call reports only time passed since the audio
  // ended.
  mMainLoopAt = Clock::now();
  while (!mFailed && mNextStep < mSteps.size()) {
    // Each call reaches just the next step's due time. A "wait" has moved that time ahead, and an
    // unmet await moves it on by one poll, so the loop neither spins nor skips.
    if (!RunUntil(std::max(Clock::now(), mNextStepAt))) return false;
  }
  // A closing wait still counts.
  if (!mFailed && !mQuitWithViewOpen) RunUntil(std::max(Clock::now(), mNextStepAt) + kSettle);
  if (!mQuitWithViewOpen) CloseView();
  return !mFailed;
}

// Window pixels per editor pixel: the real window width over the editor's unscaled width. A window
// 1200 wide with an editor 800 wide gives 1.5, so editor x 100 lands at 150. Without a window or a
// base width the scale is 1.
double EditorHost::EditorToWindowScale() {
  XWindowAttributes a{};
  const Window child = PluginWindow();
  if (!child || !XGetWindowAttributes(Dpy(mDisplay), child, &a) || mBaseWidth <= 0) return 1.0;
  int editorWidth = mBaseWidth;
  if (auto inspector = QueryInterface<iplug::igraphics::IEditorInspector>(mView.get())) {
    // Only the start of the description is scanned, so a short buffer is enough. If it does not
    // begin with that header, mBaseWidth stays in use.
    char header[128] = {};
    inspector->describeEditor(header, sizeof header);
    int w = 0;
    if (std::sscanf(header, "editor: width=%d", &w) == 1 && w > 0) editorWidth = w;
  }
  return static_cast<double>(a.width) / editorWidth;
}

bool EditorHost::ToWindow(double x, double y, int& rootX, int& rootY, double scale) {
  const Window child = PluginWindow();
  if (!child) return false;
  if (scale <= 0.0) scale = EditorToWindowScale();
  Window ignored = 0;
  Display* display = Dpy(mDisplay);
  // XTEST places the pointer in root coordinates, so the point is scaled inside the plug-in's
  // window and then translated to the root window.
  return XTranslateCoordinates(display, child, DefaultRootWindow(display),
                               static_cast<int>(std::lround(x * scale)),
                               static_cast<int>(std::lround(y * scale)), &rootX, &rootY, &ignored);
}

// XTEST keys act like the real keyboard for the whole server. Each call with "down" true therefore
// needs its counterpart with the same flags, or the modifier stays pressed.
void EditorHost::SetModifiers(bool shift, bool control, bool down) {
  Display* display = Dpy(mDisplay);
  if (shift) XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Shift_L), down, CurrentTime);
  if (control)
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_L), down, CurrentTime);
}

// The key that types the keysym. A character the keyboard has no key for (é, U+2212 on a US
// layout) gets a spare key code of its own until the host ends, as a layout with that key
// would: clients look keys up in the mapping they were told about last.
unsigned char EditorHost::KeycodeFor(unsigned long keysym) {
  Display* display = Dpy(mDisplay);
  if (const KeyCode code = XKeysymToKeycode(display, keysym)) return code;
  int low = 0, high = 0, perCode = 0;
  XDisplayKeycodes(display, &low, &high);
  // The map holds perCode keysyms for each code, starting at (code - low) * perCode. With low 8
  // and perCode 7, code 10 has entries 14 to 20.
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perCode);
  if (!map) return 0;
  KeyCode spare = 0;
  // Walks down from the highest code and stops at the first one whose entries are all NoSymbol, so
  // no key in use loses its meaning.
  for (int code = high; code >= low && !spare; --code) {
    bool unused = true;
    for (int k = 0; k < perCode && unused; ++k)
      unused = map[(code - low) * perCode + k] == NoSymbol;
    if (unused) spare = static_cast<KeyCode>(code);
  }
  XFree(map);
  // 0 is no valid X key code, so SendKey can take it as failure.
  if (!spare) return 0;
  KeySym bound = keysym;
  XChangeKeyboardMapping(display, spare, 1, &bound, 1);
  // The server has to know the new binding before a key event that uses it goes out.
  XSync(display, False);
  mBorrowedKeycodes.push_back(spare);
  return spare;
}

// The mapping belongs to the server and would outlive this connection. Each borrowed code goes
// back to NoSymbol, the state it was found in.
void EditorHost::ReturnBorrowedKeycodes() {
  if (!mDisplay) return;
  for (unsigned char code : mBorrowedKeycodes) {
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(Dpy(mDisplay), code, 1, &none, 1);
  }
  mBorrowedKeycodes.clear();
  XSync(Dpy(mDisplay), False);
}

// As Ardour forwards the keys its shortcuts leave: synthetic key events sent to our window.
void EditorHost::SendKey(unsigned long keysym, unsigned int state) {
  Display* display = Dpy(mDisplay);
  const Window child = PluginWindow();
  const KeyCode code = KeycodeFor(keysym);
  if (!child || code == 0) {
    Fail("no key code for keysym " + std::to_string(keysym));
    return;
  }
  // A keysym found only in the shifted column needs Shift in the event's state. On a US layout "A"
  // shares its key with "a": column 0 holds "a", column 1 holds "A", so ShiftMask is added; for
  // "a" the state stays as it is.
  if (XkbKeycodeToKeysym(display, code, 0, 0) != keysym &&
      XkbKeycodeToKeysym(display, code, 0, 1) == keysym)
    state |= ShiftMask;
  for (int type : {KeyPress, KeyRelease}) {
    XKeyEvent e{};
    e.type = type;
    e.display = display;
    e.window = child;
    e.root = DefaultRootWindow(display);
    e.subwindow = None;
    e.time = CurrentTime;
    e.x = e.y = 1;
    e.x_root = e.y_root = 1;
    e.same_screen = True;
    e.keycode = code;
    e.state = state;
    // The event goes straight to the plug-in's window, whatever window has the keyboard focus, and
    // arrives marked as sent by a client.
    XSendEvent(display, child, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
               reinterpret_cast<XEvent*>(&e));
  }
  XFlush(display);
}

bool EditorHost::ControlValue(int index, double& value) {
  auto inspector = QueryInterface<iplug::igraphics::IEditorInspector>(mView.get());
  if (!inspector) return false;
  // The first call, without a buffer, asks for the length; the second fills a buffer with one byte
  // more for the closing NUL. A negative length counts as 0.
  const int32 length = inspector->describeEditor(nullptr, 0);
  std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
  inspector->describeEditor(text.data(), static_cast<int32>(text.size()));
  std::istringstream lines(text.c_str());
  // The colon ends the number, so index 1 does not match the line of control 12.
  const std::string prefix = "control " + std::to_string(index) + ": ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    const size_t at = line.find(" value=");
    if (at == std::string::npos) break;
    // 7 is the length of " value=", so the number is read from right behind it.
    value = std::strtod(line.c_str() + at + 7, nullptr);
    return true;
  }
  return false;
}

bool EditorHost::AwaitMet(const UiStep& step) {
  if (step.kind == UiStepKind::kAwaitFile) {
    struct stat status {};
    // Existence is enough; an empty file meets the condition too.
    return ::stat(step.text.c_str(), &status) == 0;
  }
  if (!mView) return Fail("'" + step.source + "': the editor is closed");
  double value = 0.0;
  // For this kind of step, "button" holds the control's index and "amount" the value awaited.
  if (!ControlValue(step.button, value))
    return Fail("'" + step.source + "': the editor describes no control " +
                std::to_string(step.button));
  // The tolerance absorbs rounding in the printed value: 0.5000004 meets an await for 0.5, while
  // 0.50001 does not.
  return std::fabs(value - step.amount) < 1e-6;
}

bool EditorHost::RunStep(const UiStep& step) {
  // These steps need no window, so a script can use them between "close" and "open".
  const bool needsView = step.kind != UiStepKind::kWait && step.kind != UiStepKind::kOpen &&
                         step.kind != UiStepKind::kQuit && step.kind != UiStepKind::kAwaitFile &&
                         step.kind != UiStepKind::kTouch && step.kind != UiStepKind::kHostQueue &&
                         step.kind != UiStepKind::kHostController &&
                         step.kind != UiStepKind::kGetState;
  if (needsView && !mView) return Fail("'" + step.source + "': the editor is closed");
  Display* display = mDisplay ? Dpy(mDisplay) : nullptr;
  int x = 0, y = 0;
  // Leaves the root position in x and y, where the drag takes its start from. It runs before any
  // button or modifier goes down, so a failure here leaves nothing pressed.
  auto pointerAt = [&](double ex, double ey) {
    if (!ToWindow(ex, ey, x, y)) return Fail("'" + step.source + "': no editor window");
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    return true;
  };
  switch (step.kind) {
    case UiStepKind::kClick:
    case UiStepKind::kDoubleClick: {
      if (!pointerAt(step.x, step.y)) return false;
      SetModifiers(step.shift, step.control, true);
      // Both presses go out back to back, close enough for the editor to see a double click.
      const int presses = step.kind == UiStepKind::kDoubleClick ? 2 : 1;
      for (int i = 0; i < presses; ++i) {
        XTestFakeButtonEvent(display, step.button, True, CurrentTime);
        XTestFakeButtonEvent(display, step.button, False, CurrentTime);
      }
      SetModifiers(step.shift, step.control, false);
      break;
    }
    case UiStepKind::kDrag: {
      if (!pointerAt(step.x, step.y)) return false;
      SetModifiers(step.shift, false, true);
      XTestFakeButtonEvent(display, 1, True, CurrentTime);
      XSync(display, False);
      // The whole drag at the scale it started with: a resize drag changes the scale under it.
      const double scale = EditorToWindowScale();
      for (int i = 1; i <= kDragMotions; ++i) {
        // Each offset is computed from the start, so rounding does not add up. With dx 120 and
        // scale 1.5 the first of the 12 motions is 15 pixels off and the last one 180, the full
        // distance.
        const double t = static_cast<double>(i) / kDragMotions;
        const int mx = x + static_cast<int>(std::lround(step.dx * t * scale));
        const int my = y + static_cast<int>(std::lround(step.dy * t * scale));
        XTestFakeMotionEvent(display, -1, mx, my, CurrentTime);
        XSync(display, False);
        // Let the editor follow the pointer, as a hand's drag takes its time.
        RunLoopOnce(Clock::now() + std::chrono::milliseconds(5));
      }
      XTestFakeButtonEvent(display, 1, False, CurrentTime);
      SetModifiers(step.shift, false, false);
      break;
    }
    case UiStepKind::kWheel: {
      if (!pointerAt(step.x, step.y)) return false;
      // X reports the wheel as buttons, 4 for up and 5 for down, with a press and a release per
      // notch. An amount of -3 clicks button 5 three times; 0.4 rounds to no click.
      const int button = step.amount >= 0 ? 4 : 5;
      for (int i = 0; i < static_cast<int>(std::lround(std::fabs(step.amount))); ++i) {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
      }
      break;
    }
    case UiStepKind::kHover:
      if (!pointerAt(step.x, step.y)) return false;
      break;
    case UiStepKind::kType: {
      // Each character of the UTF-8 text as its keysym: Latin-1 as it is, others as Unicode.
      const std::string& text = step.text;
      for (size_t i = 0; i < text.size() && !mFailed;) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence's length, and 0x7F >> length keeps its payload bits.
        // For é, C3 A9, that is 3, then (3 << 6) | 0x29 = 0xE9.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        unsigned long c = length == 1 ? lead : lead & (0x7F >> length);
        // The second bound keeps a sequence cut off at the end of the text from being read past
        // it.
        for (size_t k = 1; k < length && i + k < text.size(); ++k)
          c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        // Code points from 0x100 up use X's Unicode keysyms, 0x1000000 plus the code point: U+2212
        // becomes 0x1002212.
        SendKey(c < 0x100 ? c : 0x1000000 + c, 0);
      }
      break;
    }
    case UiStepKind::kKey: {
      // Takes X's key names without their XK_ prefix, such as "Return" or "Escape".
      const KeySym keysym = XStringToKeysym(step.text.c_str());
      if (keysym == NoSymbol) return Fail("'" + step.source + "': unknown key name");
      SendKey(keysym, 0);
      break;
    }
    case UiStepKind::kWait:
      // Replaces the gap RunUntil has just set. Going through microseconds keeps fractions: 1.5 ms
      // becomes 1500.
      mNextStepAt =
          Clock::now() + std::chrono::microseconds(static_cast<long long>(step.amount * 1000.0));
      return true;
    case UiStepKind::kSnapshot:
    case UiStepKind::kDump:
      // Let pending events and the redraw run first.
      for (const auto until = Clock::now() + kSettle; Clock::now() < until && !mFailed;)
        RunLoopOnce(until);
      return step.kind == UiStepKind::kDump ? Dump() : Snapshot(step.text);
    case UiStepKind::kClose: CloseView(); return true;
    case UiStepKind::kOpen:
      if (mView) return Fail("'open': the editor is open already");
      if (!OpenView()) return false;
      mNextStepAt = Clock::now() + kSettle;
      return true;
    case UiStepKind::kHide:
      // As Ardour closing its plug-in window: hidden, the view stays attached.
      XUnmapWindow(display, mParent);
      break;
    case UiStepKind::kShow: XMapWindow(display, mParent); break;
    case UiStepKind::kQuit:
      mQuitWithViewOpen = true;
      // Skips the remaining steps. The run loop still serves the open view for as long as Pump is
      // called.
      mNextStep = mSteps.size();
      return true;
    case UiStepKind::kAwaitValue:
    case UiStepKind::kAwaitFile: return true;  // met: RunUntil held the script until then
    case UiStepKind::kTouch:
      // Append mode creates a missing file and leaves the content of an existing one alone.
      if (!std::ofstream(step.text, std::ios::app))
        return Fail("'" + step.source + "': cannot create the file");
      return true;
    case UiStepKind::kHostQueue:
    case UiStepKind::kHostController:
      // A callback that was never set fails the step just as one that returns false does.
      if (!mHostChange || !mHostChange(step)) return Fail("'" + step.source + "' failed");
      return true;
    case UiStepKind::kGetState: {
      size_t bytes = 0;
      const Clock::time_point before = Clock::now();
      if (!mReadState || !mReadState(bytes)) return Fail("'get-state': getState failed");
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
      std::printf("get-state: %zu bytes in %.1f ms\n", bytes, ms);
      std::fflush(stdout);
      return true;
    }
  }
  // Steps that left the switch with "break" end here: their requests reach the server before the
  // next step, and an error set on the way, as by SendKey, is passed on.
  if (display) XSync(display, False);
  return !mFailed;
}

bool EditorHost::Dump() {
  XWindowAttributes a{};
  const Window child = PluginWindow();
  if (!child || !XGetWindowAttributes(Dpy(mDisplay), child, &a))
    return Fail("'dump': no editor window");
  std::printf("editor window: %s\n", SizeText(a.width, a.height).c_str());
  auto inspector = QueryInterface<iplug::igraphics::IEditorInspector>(mView.get());
  if (!inspector) return Fail("'dump': the view cannot describe its controls");
  const int32 length = inspector->describeEditor(nullptr, 0);
  std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
  inspector->describeEditor(text.data(), static_cast<int32>(text.size()));
  // Cuts the string at its first NUL, so that back() below sees the last real character and not
  // padding.
  text.resize(std::strlen(text.c_str()));
  std::fputs(text.c_str(), stdout);
  if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
  return true;
}

// The plug-in's window as the X server shows it, written as PNG: the part on screen, so a
// window larger than the screen gives its top-left part that the screen holds.
bool EditorHost::Snapshot(const std::string& path) {
  Display* display = Dpy(mDisplay);
  const Window child = PluginWindow();
  VisibleArea area;
  // A null surface stands for both cases, no plug-in window and a capture that failed.
  cairo_surface_t* surface = child ? CaptureWindow(display, child, &area) : nullptr;
  if (!surface) return Fail("'snapshot': the editor's window is not on screen");
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  // The host owns the captured surface and frees it before looking at the status, so a failed
  // write does not leak it.
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return Fail("'snapshot': cannot write '" + path + "'");
  std::printf("editor snapshot: %s %s", path.c_str(), SizeText(area.width, area.height).c_str());
  if (!area.Whole())
    std::printf(" (the part on screen at %d,%d of the window's %s)", area.x, area.y,
                SizeText(area.windowWidth, area.windowHeight).c_str());
  std::printf("\n");
  std::fflush(stdout);
  return true;
}

}  // namespace plugin_host
