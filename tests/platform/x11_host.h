#pragma once
// An in-process X11 host for editor views, behaving as Ardour 7 does: a private Xvfb server,
// a top-level window as the parent, a run loop that refuses a second registration of one fd
// and 0 ms timers, and a frame that answers resizeView with onSize(new), onSize(old),
// onSize(new) before it returns. With a minimum size the frame keeps its window as Ardour 7.3
// keeps its plug-in window: never smaller than the size of the view when it was attached or
// than the last size asked for while the view answered canResize false (GTK's size request of
// the socket), nor narrower than its toolbar; onSize(new) then onSize(the window's size).

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vst3/vst3.h"
#include "tests/common/xvfb_server.h"

// Xlib last: its macros clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace x11host {

using namespace Steinberg;

using XvfbServer = q3test::XvfbServer;

class RunLoop : public FObject, public Linux::IRunLoop {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (QueryAs<Linux::IRunLoop>(this, iid, obj)) return kResultOk;
    *obj = nullptr;
    return kNoInterface;
  }
  Q3_REFCOUNT_METHODS

  tresult registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
    if (!handler || fd < 0) return kInvalidArgument;
    // The fd alone decides: a second handler for it is refused too, while one handler may hold
    // several fds.
    for (const auto& entry : mFds) {
      if (entry.fd == fd) {
        ++mRefused;
        return kInvalidArgument;
      }
    }
    // Each entry owns one reference, given back on unregistering or in the destructor.
    handler->addRef();
    mFds.push_back({handler, fd});
    return kResultOk;
  }
  tresult unregisterEventHandler(Linux::IEventHandler* handler) override {
    bool found = false;
    // Goes backwards so that erasing does not shift entries still to be visited. With handlers A,
    // B, A, removing A erases index 2, skips 1 and erases 0, leaving B.
    for (size_t i = mFds.size(); i-- > 0;) {
      if (mFds[i].handler != handler) continue;
      mFds[i].handler->release();
      mFds.erase(mFds.begin() + static_cast<long>(i));
      found = true;
    }
    return found ? kResultOk : kInvalidArgument;
  }
  tresult registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override {
    if (!handler || ms == 0) {
      ++mRefused;
      return kInvalidArgument;
    }
    handler->addRef();
    mTimers.push_back({handler, ms, Clock::now() + std::chrono::milliseconds(ms)});
    return kResultOk;
  }
  tresult unregisterTimer(Linux::ITimerHandler* handler) override {
    bool found = false;
    for (size_t i = mTimers.size(); i-- > 0;) {
      if (mTimers[i].handler != handler) continue;
      mTimers[i].handler->release();
      mTimers.erase(mTimers.begin() + static_cast<long>(i));
      found = true;
    }
    return found ? kResultOk : kInvalidArgument;
  }
  ~RunLoop() override {
    for (auto& entry : mFds) entry.handler->release();
    for (auto& timer : mTimers) timer.handler->release();
  }

  // The host's main loop for a while: fd callbacks as data arrives, timers when due.
  void Run(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      // Sleeps until the nearest timer or the end of the run, whichever is first: with 100 ms left
      // and a timer due in 16 ms, poll waits at most 16 ms.
      auto wake = end;
      for (const auto& timer : mTimers) wake = std::min(wake, timer.next);
      // An overdue timer gives a negative difference, which poll would take as an endless wait,
      // hence the floor of 0.
      const int timeout = static_cast<int>(std::max<long long>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count()));
      std::vector<pollfd> polled;
      for (const auto& entry : mFds) polled.push_back({entry.fd, POLLIN, 0});
      poll(polled.data(), polled.size(), timeout);
      for (const pollfd& p : polled) {
        // revents starts at 0, so a poll that timed out dispatches nothing.
        if (!(p.revents & POLLIN)) continue;
        // Looks the fd up again for each callback, so a handler that an earlier callback
        // unregistered is not called. The loop walks a copy because onFDIsSet may change mFds; the
        // extra reference keeps a handler alive while it unregisters itself.
        for (const auto& entry : std::vector<Fd>(mFds)) {
          if (entry.fd != p.fd) continue;
          entry.handler->addRef();
          entry.handler->onFDIsSet(p.fd);
          entry.handler->release();
          break;
        }
      }
      const auto now = Clock::now();
      // Due handlers are collected and referenced first, since onTimer may register or unregister
      // timers and so invalidate an iteration over mTimers.
      std::vector<Linux::ITimerHandler*> due;
      for (auto& timer : mTimers) {
        if (timer.next > now) continue;
        // Counted from now, not from the missed time, so late ticks are not made up: a 16 ms timer
        // served 40 ms late fires once, then again 16 ms later.
        timer.next = now + std::chrono::milliseconds(timer.ms);
        timer.handler->addRef();
        due.push_back(timer.handler);
      }
      for (auto* handler : due) {
        handler->onTimer();
        handler->release();
      }
    }
  }

  size_t NFds() const { return mFds.size(); }
  size_t NTimers() const { return mTimers.size(); }
  std::vector<Linux::TimerInterval> Intervals() const {
    std::vector<Linux::TimerInterval> intervals;
    for (const auto& timer : mTimers) intervals.push_back(timer.ms);
    return intervals;
  }
  int NRefused() const { return mRefused; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Fd {
    Linux::IEventHandler* handler;
    int fd;
  };
  struct Timer {
    Linux::ITimerHandler* handler;
    Linux::TimerInterval ms;
    Clock::time_point next;
  };
  std::vector<Fd> mFds;
  std::vector<Timer> mTimers;
  // Counts duplicate fds, and timers with a null handler or 0 ms; a null event handler or negative
  // fd is refused without being counted.
  int mRefused = 0;
};

class Frame : public FObject, public IPlugFrame {
 public:
  Frame(RunLoop* runLoop, Display* display, Window parent)
      : mRunLoop(runLoop), mDisplay(display), mParent(parent) {}
  tresult queryInterface(const TUID iid, void** obj) override {
    if (QueryAs<IPlugFrame>(this, iid, obj)) return kResultOk;
    if (mRunLoop && IIDEqual(iid, Linux::IRunLoop::iid)) {
      mRunLoop->addRef();
      *obj = static_cast<Linux::IRunLoop*>(mRunLoop);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  Q3_REFCOUNT_METHODS
  tresult resizeView(IPlugView* view, ViewRect* newSize) override {
    if (!view || !newSize) return kInvalidArgument;
    requests.push_back(*newSize);
    resizableDuringRequests.push_back(view->canResize() == kResultTrue);
    if (mKeepsMinimum) {
      // A view that cannot be resized sets the socket's size request, which a resizable GTK
      // window does not shrink to; a resizable one has the window resized, within the minimum.
      int width = std::max({newSize->getWidth(), mMinimum.getWidth(), mToolbarWidth});
      int height = std::max(newSize->getHeight(), mMinimum.getHeight());
      if (!resizableDuringRequests.back()) {
        mMinimum = *newSize;
        width = std::max(mCurrent.getWidth(), newSize->getWidth());
        height = std::max(mCurrent.getHeight(), newSize->getHeight());
      }
      XResizeWindow(mDisplay, mParent, static_cast<unsigned>(width), static_cast<unsigned>(height));
      XSync(mDisplay, False);
      ViewRect given{0, 0, width, height};
      view->onSize(newSize);
      view->onSize(&given);
      mCurrent = given;
      return kResultOk;
    }
    ViewRect old = mCurrent;
    XResizeWindow(mDisplay, mParent, static_cast<unsigned>(newSize->getWidth()),
                  static_cast<unsigned>(newSize->getHeight()));
    XSync(mDisplay, False);
    view->onSize(newSize);
    view->onSize(&old);
    view->onSize(newSize);
    mCurrent = *newSize;
    return kResultOk;
  }
  void SetCurrent(const ViewRect& rect) { mCurrent = rect; }
  // Ardour's minimum: the view's size at attach, a toolbar at least this wide.
  void KeepMinimum(const ViewRect& attached, int toolbarWidth) {
    mKeepsMinimum = true;
    mMinimum = attached;
    mToolbarWidth = toolbarWidth;
  }
  std::vector<ViewRect> requests;
  std::vector<bool> resizableDuringRequests;  // canResize's answer inside each request

 private:
  RunLoop* mRunLoop;
  Display* mDisplay;
  Window mParent;
  ViewRect mCurrent;
  bool mKeepsMinimum = false;
  ViewRect mMinimum;
  int mToolbarWidth = 0;
};

// The host's own connection and top-level window.
struct HostWindow {
  Display* display = nullptr;
  Window window = 0;

  HostWindow(int w, int h) {
    display = XOpenDisplay(nullptr);
    if (!display) return;
    window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), 0, 0, 0x303030);
    // Must come before mapping: without this mask no MapNotify arrives and the loop below would
    // block for good.
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    do XNextEvent(display, &event);
    while (event.type != MapNotify);
  }
  ~HostWindow() {
    if (!display) return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
  std::vector<Window> Children() const {
    XSync(display, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &n)) {
      result.assign(children, children + n);
      XFree(children);
    }
    return result;
  }
  XWindowAttributes Attributes(Window w) const {
    XWindowAttributes attributes{};
    XSync(display, False);
    XGetWindowAttributes(display, w, &attributes);
    return attributes;
  }
  // 0xRRGGBB of a pixel of a window.
  unsigned long Pixel(Window w, int x, int y) const {
    XImage* image = XGetImage(display, w, x, y, 1, 1, AllPlanes, ZPixmap);
    // Cannot be mistaken for a colour, as real results are masked to 24 bits.
    if (!image) return 0xFFFFFFFF;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }
  // A press and release delivered to the window as a host's toolkit would pass them on.
  void Click(Window w, int x, int y, unsigned long& time, unsigned int button = Button1,
             unsigned int state = 0) {
    XEvent event{};
    event.xbutton.type = ButtonPress;
    event.xbutton.display = display;
    event.xbutton.window = w;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.state = state;
    event.xbutton.button = button;
    event.xbutton.same_screen = True;
    event.xbutton.time = time;
    // Without propagation the event stays with this window and never climbs to the parent.
    XSendEvent(display, w, False, ButtonPressMask, &event);
    event.xbutton.type = ButtonRelease;
    event.xbutton.time = time + 50;
    // X reports the button state from just before the event, so a release of button 1 still shows
    // it held.
    event.xbutton.state = state | (button == Button1 ? Button1Mask : 0);
    XSendEvent(display, w, False, ButtonReleaseMask, &event);
    XFlush(display);
    time += 1000;  // far apart: never a double click
  }
  void Key(Window w, KeySym sym, unsigned int state = 0) {
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = display;
    event.xkey.window = w;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.state = state;
    // Only the key is looked up; a symbol that needs Shift must have it passed in state.
    event.xkey.keycode = XKeysymToKeycode(display, sym);
    event.xkey.same_screen = True;
    XSendEvent(display, w, False, KeyPressMask, &event);
    XFlush(display);
  }
};

}  // namespace x11host
