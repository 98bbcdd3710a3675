// The graphics object's X11 back end: its window, the events, the cursor and the copy of the
// back buffer into the window. The drawing is in IGraphicsCairo.cpp.
#include "platform/igraphics/IGraphicsLinux.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/igraphics/IGraphicsCairo.h"
#include "platform/igraphics/IGraphicsEditorDelegate.h"
#include "platform/os/XConnection.h"

// Last: Xlib defines macros (Bool, Status, None) that clash with names in our headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

namespace iplug {
namespace igraphics {

namespace {

// Two presses closer than this in time and space make a double click.
constexpr unsigned long kDoubleClickMs = 400;
constexpr int kDoubleClickDistance = 4;

// Waits for the server's answers to our requests since construction: true when any failed (a
// parent that went away, a window that cannot take the focus). The connection's errors never
// reach the host's handlers (OpenXConnection).
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display)
      : mDisplay(display), mErrorsBefore(XConnectionErrorCount(display)) {}
  bool Failed() {
    // XSync returns once the server has handled everything sent so far, so errors still on their
    // way are counted before the number is read. Each call costs a round trip, and a lost
    // connection counts as a failure too.
    XSync(mDisplay, False);
    return XConnectionErrorCount(mDisplay) != mErrorsBefore || XConnectionLost(mDisplay);
  }

 private:
  Display* mDisplay;
  unsigned long mErrorsBefore;
};

// The Latin-1 text of a key event as UTF-8.
void Latin1ToUtf8(const char* latin1, int length, char* utf8, size_t size) {
  size_t out = 0;
  // The condition keeps room for a two-byte character and the terminator. With size 8, the last
  // character starts at index 5 or earlier, ends at 6 at the latest and leaves 7 for the zero.
  // Longer text is cut between characters, not inside one. The size must be at least 1.
  for (int i = 0; i < length && out + 2 < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(latin1[i]);
    if (c < 0x80) {
      utf8[out++] = static_cast<char>(c);
    } else {
      // Latin-1 codes equal their Unicode code points, and those from 0x80 up take two bytes. For
      // 0xE9 (e acute), 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9.
      utf8[out++] = static_cast<char>(0xC0 | (c >> 6));
      utf8[out++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  utf8[out] = '\0';
}

// The character of a Unicode keysym (0x1000000 + code point, as keyboard layouts map U+2212);
// 0 for others.
unsigned long KeysymCodePoint(KeySym sym) {
  // Results start at U+0100, because Latin-1 characters have keysyms of their own and arrive as
  // text from XLookupString. The upper bound maps to U+10FFFF, the last Unicode code point.
  // 0x1002212 gives 0x2212.
  return sym >= 0x1000100 && sym <= 0x110FFFF ? sym - 0x1000000 : 0;
}

// Writes a code point as UTF-8; nothing for 0.
void CodePointToUtf8(unsigned long c, char utf8[8]) {
  if (c == 0 || c > 0x10FFFF) return;
  if (c < 0x80) {
    utf8[0] = static_cast<char>(c);
  } else if (c < 0x800) {
    utf8[0] = static_cast<char>(0xC0 | (c >> 6));
    utf8[1] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits. For U+2212 they are 0xE0 | 0x02, 0x80 | 0x08 and 0x80 |
    // 0x12, that is E2 88 92.
    utf8[0] = static_cast<char>(0xE0 | (c >> 12));
    utf8[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8[2] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    utf8[0] = static_cast<char>(0xF0 | (c >> 18));
    utf8[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    utf8[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8[3] = static_cast<char>(0x80 | (c & 0x3F));
  }
  // This ends the four-byte form. Shorter forms write no terminator of their own, so the caller
  // must pass a zeroed buffer, as HandleXEvent does.
  utf8[4] = '\0';
}

// Keypad keys share the code of their twins in the main block. A key without a code gives
// kVK_NONE, which makes HandleXEvent pass on its text instead.
int VirtualKeyOf(KeySym sym) {
  switch (sym) {
    case XK_Return:
    case XK_KP_Enter: return kVK_RETURN;
    case XK_Escape: return kVK_ESCAPE;
    case XK_BackSpace: return kVK_BACK;
    case XK_Delete:
    case XK_KP_Delete: return kVK_DELETE;
    case XK_Tab: return kVK_TAB;
    case XK_Left:
    case XK_KP_Left: return kVK_LEFT;
    case XK_Right:
    case XK_KP_Right: return kVK_RIGHT;
    case XK_Up:
    case XK_KP_Up: return kVK_UP;
    case XK_Down:
    case XK_KP_Down: return kVK_DOWN;
    case XK_Home:
    case XK_KP_Home: return kVK_HOME;
    case XK_End:
    case XK_KP_End: return kVK_END;
    case XK_Page_Up:
    case XK_KP_Page_Up: return kVK_PRIOR;
    case XK_Page_Down:
    case XK_KP_Page_Down: return kVK_NEXT;
    case XK_space: return kVK_SPACE;
    default: return kVK_NONE;
  }
}

// An event that names a button reports that button alone: a right press while the left is held
// gives R without L. With button 0, as for motion, wheel and crossing events, the held buttons
// come from the state mask. The middle button sets neither L nor R.
IMouseMod ModOf(unsigned int state, unsigned int button) {
  IMouseMod mod;
  mod.L = button == Button1 || (button == 0 && (state & Button1Mask));
  mod.R = button == Button3 || (button == 0 && (state & Button3Mask));
  mod.S = state & ShiftMask;
  mod.C = state & ControlMask;
  mod.A = state & Mod1Mask;
  return mod;
}

// The colour as a pixel of a true-colour visual, black on others.
unsigned long PixelOf(const IColor& color, const Visual* visual, Display* display) {
  // The lambda below looks for the lowest set bit of a mask and would not find one in a zero mask,
  // so such visuals leave here.
  if (!visual || visual->red_mask == 0 || visual->green_mask == 0 || visual->blue_mask == 0)
    return BlackPixel(display, DefaultScreen(display));
  auto channel = [](int value, unsigned long mask) {
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    // Scales 0..255 to the width of the mask, rounded to the nearest step. For a green mask of
    // 0x07E0 the shift is 5 and max is 63, so 128 becomes (128 * 63 + 127) / 255 = 32, which is
    // placed as 0x0400.
    const unsigned long max = mask >> shift;
    return ((static_cast<unsigned long>(std::clamp(value, 0, 255)) * max + 127) / 255) << shift;
  };
  return channel(color.R, visual->red_mask) | channel(color.G, visual->green_mask) |
         channel(color.B, visual->blue_mask);
}

}  // namespace

// Exists just as long as the X11 window, so a null mX means offscreen, closed or dropped, and
// methods test it first. Either mGC, mVisual and mDepth are set or mWindowSurface is; CopyToWindow
// chooses its path by mGC.
struct IGraphicsLinux::X11State {
  Display* mDisplay = nullptr;
  // Windows of a 24-bit true-colour visual take the back buffer's pixels as they are
  // (XPutImage); other visuals go through a cairo-xlib surface.
  GC mGC = nullptr;
  Visual* mVisual = nullptr;
  int mDepth = 0;
  cairo_surface_t* mWindowSurface = nullptr;
  Cursor mBlankCursor = 0;
  Cursor mShapeCursor = 0;
  // The window's size in device pixels as last set by us or by the embedder. It can differ from
  // the back buffer's size, which follows WindowWidth() and WindowHeight().
  int mWindowWidth = 0;
  int mWindowHeight = 0;
  // Pointer state in device pixels.
  int mLastX = 0;
  int mLastY = 0;
  // Where the pointer is put back during a locked drag; HideMouseCursor takes it from the last
  // known position.
  int mLockX = 0;
  int mLockY = 0;
  unsigned int mLastPressButton = 0;
  unsigned long mLastPressTime = 0;
  int mLastPressX = 0;
  int mLastPressY = 0;
  // The window that had the keyboard focus before a text entry took it.
  Window mFocusBefore = 0;
  bool mFocusTaken = false;
};

IGraphicsLinux::IGraphicsLinux(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
    : IGraphics(dlg, w, h, fps, scale) {}

IGraphicsLinux::~IGraphicsLinux() {
  // Controls may hold bitmaps of the cache and draw with the fonts: they go first.
  RemoveAllControls();
  CloseWindow();
  mBitmapCache.clear();
  mFonts.clear();
}

// ---------------------------------------------------------------- window

void* IGraphicsLinux::OpenWindow(void* parent) {
  // Opening an open editor is allowed: the old window, connection and buffer go before new ones
  // are made.
  CloseWindow();
  SetDrawContextValid(false);
  if (!CreateBackBuffer()) return nullptr;
  if (parent && !OpenX11Window(reinterpret_cast<uintptr_t>(parent))) {
    // WindowIsOpen() tests the back buffer alone, so a buffer left behind here would make a failed
    // open look like a success.
    ReleaseBackBuffer();
    return nullptr;
  }
  SetDrawContextValid(true);
  SetAllControlsDirty();
  // Offscreen there is no window ID, and the object's own address serves as the non-null sign of
  // success. It must not be used as a window.
  return parent ? reinterpret_cast<void*>(static_cast<uintptr_t>(mWindow))
                : static_cast<void*>(this);
}

void IGraphicsLinux::CloseWindow() {
  // The edit and the popup end first, while the window and the back buffer they work on still
  // exist.
  if (mTextEntryControl) mTextEntryControl->DismissEdit();
  if (mPopupControl) mPopupControl->Dismiss();
  CloseX11Window();
  ReleaseBackBuffer();
}

bool IGraphicsLinux::WindowIsOpen() const { return mBackBuffer != nullptr; }

bool IGraphicsLinux::OpenX11Window(unsigned long parent) {
  Display* display = OpenXConnection();
  if (!display) return false;
  auto state = std::make_unique<X11State>();
  state->mDisplay = display;
  const int width = WindowWidth();
  const int height = WindowHeight();
  Window window = 0;
  {
    XErrorTrap trap(display);
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask |
                            StructureNotifyMask | FocusChangeMask;
    // A provisional background: the fill colour's pixel value depends on the visual, which is
    // known only after the window exists.
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    attributes.border_pixel = 0;
    // Keeps the old contents at the top left when the window is resized; by default the server
    // would discard them.
    attributes.bit_gravity = NorthWestGravity;
    // Created once, directly in the host's window: an XEmbed socket adopts its first child.
    window =
        XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWEventMask | CWBackPixel | CWBorderPixel | CWBitGravity, &attributes);
    XMapWindow(display, window);
    // XCreateWindow returns an ID without waiting for the server, so a parent that is gone shows
    // up only here. Closing the connection also frees whatever was created on it.
    if (trap.Failed()) {
      CloseXConnection(display);
      return false;
    }
  }
  XWindowAttributes windowAttributes{};
  XGetWindowAttributes(display, window, &windowAttributes);
  // What the server shows where the host makes the window larger than the editor.
  XSetWindowBackground(display, window,
                       PixelOf(mWindowFillColor, windowAttributes.visual, display));
  const Visual* visual = windowAttributes.visual;
  // The back buffer's pixels are 32-bit words with red in bits 16 to 23, green in 8 to 15 and blue
  // in 0 to 7. A visual with other masks, such as a 16-bit or a 30-bit one, would show wrong
  // colours if they were copied unchanged.
  const bool direct = (windowAttributes.depth == 24 || windowAttributes.depth == 32) &&
                      visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 &&
                      visual->blue_mask == 0x0000FF;
  if (direct) {
    state->mGC = XCreateGC(display, window, 0, nullptr);
    state->mVisual = windowAttributes.visual;
    state->mDepth = windowAttributes.depth;
  } else {
    cairo_surface_t* surface =
        cairo_xlib_surface_create(display, window, windowAttributes.visual, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      XDestroyWindow(display, window);
      CloseXConnection(display);
      return false;
    }
    state->mWindowSurface = surface;
  }
  state->mWindowWidth = width;
  state->mWindowHeight = height;
  // An invisible cursor for drags that hide the pointer.
  const char empty[1] = {0};
  Pixmap pixmap = XCreateBitmapFromData(display, window, empty, 1, 1);
  XColor black{};
  state->mBlankCursor = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
  // The server keeps what the cursor needs, so the pixmap can go at once.
  XFreePixmap(display, pixmap);
  XFlush(display);
  // The members are set only when nothing can fail any more. The early returns above thus leave mX
  // null and mWindow 0, and have to release just what they made themselves.
  mWindow = window;
  mX = std::move(state);
  mWindowNeedsFullCopy = true;
  return true;
}

void IGraphicsLinux::CloseX11Window() {
  if (!mX) return;
  Display* display = mX->mDisplay;
  // Cairo keeps per-connection state (screens, shared-memory pools) until its device is
  // finished; the connection closes right after.
  if (mX->mWindowSurface) {
    // The surface holds the device, so an extra reference keeps it alive past
    // cairo_surface_destroy until it can be finished.
    cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(mX->mWindowSurface));
    cairo_surface_destroy(mX->mWindowSurface);
    cairo_device_finish(device);
    cairo_device_destroy(device);
  }
  if (mX->mGC) XFreeGC(display, mX->mGC);
  {
    XErrorTrap trap(display);
    // The focus goes back before our window is destroyed, as the server would otherwise choose the
    // next focus window by itself.
    if (mX->mFocusTaken && mX->mFocusBefore)
      XSetInputFocus(display, mX->mFocusBefore, RevertToParent, CurrentTime);
    if (mX->mBlankCursor) XFreeCursor(display, mX->mBlankCursor);
    if (mX->mShapeCursor) XFreeCursor(display, mX->mShapeCursor);
    XDestroyWindow(display, mWindow);
    // The result does not matter, because the host's windows may be gone already. The call is
    // still needed: it makes the server handle these requests before the connection closes.
    trap.Failed();
  }
  CloseXConnection(display);
  mX.reset();
  mWindow = 0;
}

bool IGraphicsLinux::ConnectionLost() const { return mX && XConnectionLost(mX->mDisplay); }

void IGraphicsLinux::DropLostConnection() {
  if (!ConnectionLost()) return;
  // The server destroyed our window with the connection; the back buffer stays for the editor.
  CloseX11Window();
  // CloseX11Window has cleared mX, so ConnectionLost() is false from now on. This flag is what
  // tells the state apart from an offscreen editor and keeps OnFrameTimer and WindowIsViewable
  // from treating it as one.
  mConnectionDropped = true;
}

bool IGraphicsLinux::GetPlatformWindowSize(int& w, int& h) const {
  if (!mX) return false;
  w = mX->mWindowWidth;
  h = mX->mWindowHeight;
  return true;
}

void IGraphicsLinux::PlatformWindowFillChanged() {
  if (!mX) return;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(mX->mDisplay, mWindow, &attributes))
    XSetWindowBackground(mX->mDisplay, mWindow,
                         PixelOf(mWindowFillColor, attributes.visual, mX->mDisplay));
  // Changing the background repaints nothing. The full copy clears or paints the parts of the
  // window beyond the back buffer, and the new colour appears there.
  mWindowNeedsFullCopy = true;
}

int IGraphicsLinux::GetEventFD() const { return mX ? ConnectionNumber(mX->mDisplay) : -1; }

bool IGraphicsLinux::WindowIsViewable() {
  if (!mX) return mBackBuffer != nullptr && !mConnectionDropped;
  if (ConnectionLost()) return false;
  XWindowAttributes attributes{};
  // The host can destroy the parent, and our window with it, between any two calls. The resulting
  // error is expected here and simply means not viewable.
  XErrorTrap trap(mX->mDisplay);
  const Status ok = XGetWindowAttributes(mX->mDisplay, mWindow, &attributes);
  return ok && !trap.Failed() && attributes.map_state == IsViewable;
}

void IGraphicsLinux::SetPlatformWindowSize(int w, int h) {
  if (!mX || w <= 0 || h <= 0) return;
  if (w != mX->mWindowWidth || h != mX->mWindowHeight) {
    XResizeWindow(mX->mDisplay, mWindow, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (mX->mWindowSurface) cairo_xlib_surface_set_size(mX->mWindowSurface, w, h);
    // Recorded without waiting for the server, so the ConfigureNotify that answers this resize
    // finds the same size and changes nothing.
    mX->mWindowWidth = w;
    mX->mWindowHeight = h;
    XFlush(mX->mDisplay);
  }
  mWindowNeedsFullCopy = true;
}

void IGraphicsLinux::PlatformResize(bool resizeWindow) {
  if (!mBackBuffer) return;
  if (cairo_image_surface_get_width(mBackBuffer) != WindowWidth() ||
      cairo_image_surface_get_height(mBackBuffer) != WindowHeight()) {
    if (!CreateBackBuffer()) SetDrawContextValid(false);
    SetAllControlsDirty();
  }
  // The buffer is replaced before the window changes size, so the full copy requested by the call
  // already has the new dimensions.
  if (resizeWindow) SetPlatformWindowSize(WindowWidth(), WindowHeight());
}

// ---------------------------------------------------------------- events

void IGraphicsLinux::ProcessPlatformEvents() {
  // Handling an event can run editor code that closes the window, so mX and the connection are
  // tested again before each one.
  while (mX && !ConnectionLost() && XPending(mX->mDisplay) > 0) {
    XEvent event;
    XNextEvent(mX->mDisplay, &event);
    HandleXEvent(&event);
  }
}

void IGraphicsLinux::HandleXEvent(void* xevent) {
  XEvent& event = *static_cast<XEvent*>(xevent);
  // X reports device pixels and the controls work in unscaled ones: at scale 2, a press at x = 300
  // reaches them as 150.
  const float scale = GetTotalScale();
  switch (event.type) {
    case Expose: mWindowNeedsFullCopy = true; break;
    case ConfigureNotify:
      if (event.xconfigure.window == mWindow && (event.xconfigure.width != mX->mWindowWidth ||
                                                 event.xconfigure.height != mX->mWindowHeight)) {
        // The embedder sized us (an XEmbed socket follows its own allocation).
        mX->mWindowWidth = event.xconfigure.width;
        mX->mWindowHeight = event.xconfigure.height;
        if (mX->mWindowSurface)
          cairo_xlib_surface_set_size(mX->mWindowSurface, mX->mWindowWidth, mX->mWindowHeight);
      }
      mWindowNeedsFullCopy = true;
      break;
    case MapNotify: mWindowNeedsFullCopy = true; break;
    case MappingNotify:
      // The keyboard layout changed: keys are looked up in the new one.
      XRefreshKeyboardMapping(&event.xmapping);
      break;
    case ButtonPress: {
      const XButtonEvent& b = event.xbutton;
      const float x = b.x / scale;
      const float y = b.y / scale;
      mX->mLastX = b.x;
      mX->mLastY = b.y;
      // X sends each wheel step as a press of button 4 (up) or 5 (down). The matching releases are
      // dropped by the range test in ButtonRelease.
      if (b.button == Button4 || b.button == Button5) {
        OnMouseWheel(x, y, ModOf(b.state, 0), b.button == Button4 ? 1.f : -1.f);
        break;
      }
      if (b.button > Button3) break;
      const IMouseMod mod = ModOf(b.state, b.button);
      // For presses of one button in one place at 10000, 10300 and 10500 ms, the second is a
      // double click and stores time 0. The third is then 10500 ms away from it and counts as a
      // plain press, although only 200 ms have passed.
      const bool isDouble = b.button == mX->mLastPressButton &&
                            b.time - mX->mLastPressTime < kDoubleClickMs &&
                            std::abs(b.x - mX->mLastPressX) <= kDoubleClickDistance &&
                            std::abs(b.y - mX->mLastPressY) <= kDoubleClickDistance;
      mX->mLastPressButton = b.button;
      mX->mLastPressTime = isDouble ? 0 : b.time;  // a third press starts a new pair
      mX->mLastPressX = b.x;
      mX->mLastPressY = b.y;
      if (isDouble)
        OnMouseDblClick(x, y, mod);
      else
        OnMouseDown(x, y, mod);
      break;
    }
    case ButtonRelease: {
      const XButtonEvent& b = event.xbutton;
      // Wheel steps and extra buttons send releases too, but HandleXEvent reported no press for
      // them.
      if (b.button < Button1 || b.button > Button3) break;
      OnMouseUp(b.x / scale, b.y / scale, ModOf(b.state & ~(Button1Mask | Button3Mask), b.button));
      break;
    }
    case MotionNotify: {
      // Only the newest position of a burst matters; deltas come from our own last position.
      while (XCheckTypedWindowEvent(mX->mDisplay, mWindow, MotionNotify, &event)) {
      }
      const XMotionEvent& m = event.xmotion;
      const bool dragging = m.state & (Button1Mask | Button2Mask | Button3Mask);
      if (dragging) {
        const float dX = (m.x - mX->mLastX) / scale;
        const float dY = (m.y - mX->mLastY) / scale;
        mX->mLastX = m.x;
        mX->mLastY = m.y;
        if (dX != 0.f || dY != 0.f)
          OnMouseDrag(m.x / scale, m.y / scale, dX, dY, ModOf(m.state, 0));
        // The drag handler may have closed the window, hence the new test of mX. With the lock at
        // x = 100 and scale 1, a move to 107 reports 7 and the pointer is warped back. The warp's
        // own event at 100 then gives a delta of 0 and no drag.
        if (mX && mCursorLocked && !m.send_event) {
          // Keep the hidden pointer in place; the warp's own motion reports no delta.
          XWarpPointer(mX->mDisplay, None, mWindow, 0, 0, 0, 0, mX->mLockX, mX->mLockY);
          mX->mLastX = mX->mLockX;
          mX->mLastY = mX->mLockY;
        }
      } else {
        mX->mLastX = m.x;
        mX->mLastY = m.y;
        OnMouseOver(m.x / scale, m.y / scale, ModOf(m.state, 0));
      }
      break;
    }
    case EnterNotify:
      mX->mLastX = event.xcrossing.x;
      mX->mLastY = event.xcrossing.y;
      // With a button held a drag is under way, and the motion events report it; a hover call
      // would disturb it.
      if (!(event.xcrossing.state & (Button1Mask | Button2Mask | Button3Mask)))
        OnMouseOver(event.xcrossing.x / scale, event.xcrossing.y / scale,
                    ModOf(event.xcrossing.state, 0));
      break;
    case LeaveNotify:
      // A drag goes on outside the window, so leaving with a button held is no mouse-out.
      // NotifyInferior means that the pointer went into a child of our window.
      if (!(event.xcrossing.state & (Button1Mask | Button2Mask | Button3Mask)) &&
          event.xcrossing.detail != NotifyInferior)
        OnMouseOut();
      break;
    case KeyPress: {
      char latin1[16] = {};
      KeySym sym = NoSymbol;
      const int length = XLookupString(&event.xkey, latin1, sizeof latin1 - 1, &sym, nullptr);
      char utf8[8] = {};
      Latin1ToUtf8(latin1, length, utf8, sizeof utf8);
      // XLookupString gives Latin-1 only: a key such as U+2212 MINUS SIGN comes as its keysym.
      if (length == 0) CodePointToUtf8(KeysymCodePoint(sym), utf8);
      const int vk = VirtualKeyOf(sym);
      // Return, Backspace, Tab and Escape also yield control characters as text. They are passed
      // by code alone, so that a text entry does not insert them; space is both a code and a
      // character.
      IKeyPress key(vk == kVK_NONE || vk == kVK_SPACE ? utf8 : "", vk, event.xkey.state & ShiftMask,
                    event.xkey.state & ControlMask, event.xkey.state & Mod1Mask);
      OnKeyDown(mX->mLastX / scale, mX->mLastY / scale, key);
      break;
    }
    case FocusOut:
      // Focus moved elsewhere (not a grab, not into a child of ours): the entry ends.
      if ((event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed) &&
          event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer &&
          mX->mFocusTaken) {
        // Cleared before the entry ends, or OnFrameTimer would take the focus from the window that
        // just got it and give it to mFocusBefore.
        mX->mFocusTaken = false;
        OnFocusLost();
      }
      break;
    default: break;
  }
}

void IGraphicsLinux::PlatformTextEntryStarted() {
  // The server refuses the focus to a window that is not viewable.
  if (!mX || !WindowIsViewable()) return;
  XErrorTrap trap(mX->mDisplay);
  // When an entry follows another one directly, we still hold the focus. Asking again would store
  // our own window as the one to return to.
  if (!mX->mFocusTaken) {
    int revert = 0;
    XGetInputFocus(mX->mDisplay, &mX->mFocusBefore, &revert);
  }
  XSetInputFocus(mX->mDisplay, mWindow, RevertToParent, CurrentTime);
  mX->mFocusTaken = !trap.Failed();
}

void IGraphicsLinux::HideMouseCursor(bool hide, bool lock) {
  // The lock point is taken only on the change from shown to hidden, so a repeated hide during a
  // drag does not move it. The test must come before the base class call, which handles the same
  // request.
  if (mX && hide && !mCursorHidden) {
    mX->mLockX = mX->mLastX;
    mX->mLockY = mX->mLastY;
  }
  IGraphics::HideMouseCursor(hide, lock);
  if (!mX) return;
  if (hide)
    XDefineCursor(mX->mDisplay, mWindow, mX->mBlankCursor);
  else
    PlatformSetCursor(mCursor);
  XFlush(mX->mDisplay);
}

void IGraphicsLinux::PlatformSetCursor(ECursor cursor) {
  // While the pointer is hidden, a new shape would replace the blank cursor. HideMouseCursor sets
  // the shape from mCursor when the pointer is shown again.
  if (!mX || mCursorHidden) return;
  // At most one shape cursor exists at a time: the old one is freed here, the last one in
  // CloseX11Window.
  if (mX->mShapeCursor) {
    XUndefineCursor(mX->mDisplay, mWindow);
    XFreeCursor(mX->mDisplay, mX->mShapeCursor);
    mX->mShapeCursor = 0;
  }
  unsigned int shape = 0;
  switch (cursor) {
    case ECursor::SIZENWSE: shape = XC_bottom_right_corner; break;
    case ECursor::IBEAM: shape = XC_xterm; break;
    case ECursor::HAND: shape = XC_hand2; break;
    case ECursor::ARROW: break;
  }
  if (shape) {
    mX->mShapeCursor = XCreateFontCursor(mX->mDisplay, shape);
    XDefineCursor(mX->mDisplay, mWindow, mX->mShapeCursor);
  } else {
    XUndefineCursor(mX->mDisplay, mWindow);
  }
  XFlush(mX->mDisplay);
}

// ---------------------------------------------------------------- frames

void IGraphicsLinux::OnFrameTimer() {
  // Events come first, so that their changes are drawn in this same frame. They may also close the
  // editor, which is why the buffer and the connection are tested afterwards.
  ProcessPlatformEvents();
  if (!mBackBuffer || ConnectionLost() || mConnectionDropped) return;
  if (mX && mX->mFocusTaken && !(mTextEntryControl && mTextEntryControl->IsEditing())) {
    // The entry ended: the host's focus window gets the keys back.
    XErrorTrap trap(mX->mDisplay);
    if (mX->mFocusBefore)
      XSetInputFocus(mX->mDisplay, mX->mFocusBefore, RevertToParent, CurrentTime);
    trap.Failed();
    mX->mFocusTaken = false;
  }
  EndRestingWheelGesture();
  AnimateOverlays();
  UpdateTooltip();
  IRECT area;
  const bool dirty = IsDirty(area);
  if (!dirty && !mWindowNeedsFullCopy) return;
  // A hidden editor keeps its dirty controls until it is shown again.
  if (mX && !WindowIsViewable()) return;
  if (dirty) Draw(area);
  // CopyToWindow clears the flag, so a full copy made while drawing is not repeated here.
  if (mWindowNeedsFullCopy && mX)
    CopyToWindow(IRECT(0.f, 0.f, static_cast<float>(mX->mWindowWidth),
                       static_cast<float>(mX->mWindowHeight)));
}

void IGraphicsLinux::CopyToWindow(const IRECT& deviceArea) {
  if (!mX || !mBackBuffer) return;
  const int bufferWidth = cairo_image_surface_get_width(mBackBuffer);
  const int bufferHeight = cairo_image_surface_get_height(mBackBuffer);
  // The flag widens any copy to the whole buffer, whatever area was asked for. It is cleared
  // before the copy, so a later request counts for the next one.
  const bool full = mWindowNeedsFullCopy;
  mWindowNeedsFullCopy = false;
  if (mX->mGC) {
    IRECT area =
        full ? IRECT(0.f, 0.f, static_cast<float>(bufferWidth), static_cast<float>(bufferHeight))
             : deviceArea.Intersect(IRECT(0.f, 0.f, static_cast<float>(bufferWidth),
                                          static_cast<float>(bufferHeight)));
    if (full) {
      // Where the window is larger than the editor: its background, the fill colour.
      if (mX->mWindowWidth > bufferWidth)
        XClearArea(mX->mDisplay, mWindow, bufferWidth, 0, 0, 0, False);
      if (mX->mWindowHeight > bufferHeight)
        XClearArea(mX->mDisplay, mWindow, 0, bufferHeight, 0, 0, False);
    }
    if (!area.Empty()) {
      // Cairo may still hold drawing back; the flush puts it into memory before the pixels are
      // read directly.
      cairo_surface_flush(mBackBuffer);
      // The image borrows the back buffer's pixels; it is detached before it is destroyed.
      XImage* image =
          XCreateImage(mX->mDisplay, mX->mVisual, static_cast<unsigned>(mX->mDepth), ZPixmap, 0,
                       reinterpret_cast<char*>(cairo_image_surface_get_data(mBackBuffer)),
                       static_cast<unsigned>(bufferWidth), static_cast<unsigned>(bufferHeight), 32,
                       cairo_image_surface_get_stride(mBackBuffer));
      if (image) {
        // The casts drop fractions, so the area has to be in whole device pixels to be copied
        // completely. Source and target positions are the same, as the buffer lies at the window's
        // top left.
        const int x = static_cast<int>(area.L);
        const int y = static_cast<int>(area.T);
        XPutImage(mX->mDisplay, mWindow, mX->mGC, image, x, y, x, y,
                  static_cast<unsigned>(area.W()), static_cast<unsigned>(area.H()));
        image->data = nullptr;
        XDestroyImage(image);
      }
    }
    XFlush(mX->mDisplay);
    return;
  }
  cairo_t* cr = cairo_create(mX->mWindowSurface);
  if (full) {
    cairo_set_source_rgb(cr, mWindowFillColor.R / 255.0, mWindowFillColor.G / 255.0,
                         mWindowFillColor.B / 255.0);
    cairo_paint(cr);
  } else {
    cairo_rectangle(cr, deviceArea.L, deviceArea.T, deviceArea.W(), deviceArea.H());
    cairo_clip(cr);
  }
  // SOURCE replaces the window's pixels instead of blending with them. The rectangle limits this
  // to the buffer's size, so the fill colour painted above stays visible beyond it.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, mBackBuffer, 0, 0);
  cairo_rectangle(cr, 0, 0, bufferWidth, bufferHeight);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mX->mWindowSurface);
  XFlush(mX->mDisplay);
}

IGraphics* MakeGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale) {
  // The caller owns the object and has to delete it.
  return new IGraphicsLinux(dlg, w, h, fps, scale);
}

MessageBoxOwner IGraphicsLinux::GetMessageBoxOwner() const {
  MessageBoxOwner owner;
  // Without a window the owner keeps its default values.
  if (mX && mWindow) {
    owner.display = mX->mDisplay;
    owner.window = mWindow;
  }
  return owner;
}

}  // namespace igraphics
}  // namespace iplug
