#include "platform/igraphics/IGraphicsLinux.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/iplug/IGEditorDelegate.h"
#include "platform/os/Paths.h"
#include "platform/os/Utf8Text.h"
#include "platform/os/XConnection.h"

// Last: Xlib defines macros (Bool, Status, None) that clash with names in our headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

namespace iplug {
namespace igraphics {

// A decoded picture at one resource scale (1 or 2 device pixels per editor pixel).
class APIBitmap {
 public:
  APIBitmap(cairo_surface_t* surface, int scale) : mSurface(surface), mScale(scale) {}
  ~APIBitmap() { cairo_surface_destroy(mSurface); }
  APIBitmap(const APIBitmap&) = delete;
  APIBitmap& operator=(const APIBitmap&) = delete;

  cairo_surface_t* mSurface;
  int mScale;
};

struct IGraphicsLinux::Font {
  explicit Font(cairo_font_face_t* face) : mFace(face) {}
  ~Font() { cairo_font_face_destroy(mFace); }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  cairo_font_face_t* mFace;
};

namespace {

// Pictures drawn at a total scale above this use the 2x resources.
constexpr float kHighResolutionThreshold = 1.5f;
// Two presses closer than this in time and space make a double click.
constexpr unsigned long kDoubleClickMs = 400;
constexpr int kDoubleClickDistance = 4;

const cairo_user_data_key_t kFreeTypeFaceKey{};

// Releases the FreeType face (and its library) once cairo lets go of the font face.
void ReleaseFreeTypeFace(void* data) {
  auto* face = static_cast<FT_Face>(data);
  FT_Library library = face->glyph ? face->glyph->library : nullptr;
  FT_Done_Face(face);
  if (library) FT_Done_FreeType(library);
}

std::string ResourceFile(const char* name) {
  if (!name || !*name) return {};
  if (name[0] == '/') return name;
  const std::string folder = BundleResourcesPath();
  return folder.empty() ? std::string(name) : folder + "/" + name;
}

// Waits for the server's answers to our requests since construction: true when any failed (a
// parent that went away, a window that cannot take the focus). The connection's errors never
// reach the host's handlers (OpenXConnection).
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display)
      : mDisplay(display), mErrorsBefore(XConnectionErrorCount(display)) {}
  bool Failed() {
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
  for (int i = 0; i < length && out + 2 < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(latin1[i]);
    if (c < 0x80) {
      utf8[out++] = static_cast<char>(c);
    } else {
      utf8[out++] = static_cast<char>(0xC0 | (c >> 6));
      utf8[out++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  utf8[out] = '\0';
}

// The character of a Unicode keysym (0x1000000 + code point, as keyboard layouts map U+2212);
// 0 for others.
unsigned long KeysymCodePoint(KeySym sym) {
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
    utf8[0] = static_cast<char>(0xE0 | (c >> 12));
    utf8[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8[2] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    utf8[0] = static_cast<char>(0xF0 | (c >> 18));
    utf8[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    utf8[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8[3] = static_cast<char>(0x80 | (c & 0x3F));
  }
  utf8[4] = '\0';
}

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
  if (!visual || visual->red_mask == 0 || visual->green_mask == 0 || visual->blue_mask == 0)
    return BlackPixel(display, DefaultScreen(display));
  auto channel = [](int value, unsigned long mask) {
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return ((static_cast<unsigned long>(std::clamp(value, 0, 255)) * max + 127) / 255) << shift;
  };
  return channel(color.R, visual->red_mask) | channel(color.G, visual->green_mask) |
         channel(color.B, visual->blue_mask);
}

// The device-pixel rectangle that covers an area of editor pixels.
IRECT DeviceArea(const IRECT& area, float scale) {
  const IRECT scaled = area.GetScaled(scale);
  return IRECT(std::floor(scaled.L), std::floor(scaled.T), std::ceil(scaled.R),
               std::ceil(scaled.B));
}

}  // namespace

void KeepGraphicsLibrariesLoaded() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&cairo_create), &info) == 0 || !info.dli_fname) return;
  if (void* cairo = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(cairo);
}

IRECT IRECT::GetPixelAligned() const {
  return IRECT(std::floor(L), std::floor(T), std::ceil(R), std::ceil(B));
}

IRECT IRECT::GetPixelAligned(float scale) const {
  return GetScaled(scale).GetPixelAligned().GetScaled(1.f / scale);
}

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
  int mWindowWidth = 0;
  int mWindowHeight = 0;
  // Pointer state in device pixels.
  int mLastX = 0;
  int mLastY = 0;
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
  CloseWindow();
  SetDrawContextValid(false);
  if (!CreateBackBuffer()) return nullptr;
  if (parent && !OpenX11Window(reinterpret_cast<uintptr_t>(parent))) {
    ReleaseBackBuffer();
    return nullptr;
  }
  SetDrawContextValid(true);
  SetAllControlsDirty();
  return parent ? reinterpret_cast<void*>(static_cast<uintptr_t>(mWindow))
                : static_cast<void*>(this);
}

void IGraphicsLinux::CloseWindow() {
  if (mTextEntryControl) mTextEntryControl->DismissEdit();
  if (mPopupControl) mPopupControl->Dismiss();
  CloseX11Window();
  ReleaseBackBuffer();
}

bool IGraphicsLinux::WindowIsOpen() const { return mBackBuffer != nullptr; }

bool IGraphicsLinux::CreateBackBuffer() {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, WindowWidth(), WindowHeight());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  ReleaseBackBuffer();
  mBackBuffer = surface;
  // Opaque black until the first frame is drawn.
  cairo_t* cr = cairo_create(mBackBuffer);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return true;
}

void IGraphicsLinux::ReleaseBackBuffer() {
  if (mBackBuffer) cairo_surface_destroy(mBackBuffer);
  mBackBuffer = nullptr;
}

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
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    attributes.border_pixel = 0;
    attributes.bit_gravity = NorthWestGravity;
    // Created once, directly in the host's window: an XEmbed socket adopts its first child.
    window =
        XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWEventMask | CWBackPixel | CWBorderPixel | CWBitGravity, &attributes);
    XMapWindow(display, window);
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
  XFreePixmap(display, pixmap);
  XFlush(display);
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
    cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(mX->mWindowSurface));
    cairo_surface_destroy(mX->mWindowSurface);
    cairo_device_finish(device);
    cairo_device_destroy(device);
  }
  if (mX->mGC) XFreeGC(display, mX->mGC);
  {
    XErrorTrap trap(display);
    if (mX->mFocusTaken && mX->mFocusBefore)
      XSetInputFocus(display, mX->mFocusBefore, RevertToParent, CurrentTime);
    if (mX->mBlankCursor) XFreeCursor(display, mX->mBlankCursor);
    if (mX->mShapeCursor) XFreeCursor(display, mX->mShapeCursor);
    XDestroyWindow(display, mWindow);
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
  mWindowNeedsFullCopy = true;
}

int IGraphicsLinux::GetEventFD() const { return mX ? ConnectionNumber(mX->mDisplay) : -1; }

bool IGraphicsLinux::WindowIsViewable() {
  if (!mX) return mBackBuffer != nullptr && !mConnectionDropped;
  if (ConnectionLost()) return false;
  XWindowAttributes attributes{};
  XErrorTrap trap(mX->mDisplay);
  const Status ok = XGetWindowAttributes(mX->mDisplay, mWindow, &attributes);
  return ok && !trap.Failed() && attributes.map_state == IsViewable;
}

void IGraphicsLinux::SetPlatformWindowSize(int w, int h) {
  if (!mX || w <= 0 || h <= 0) return;
  if (w != mX->mWindowWidth || h != mX->mWindowHeight) {
    XResizeWindow(mX->mDisplay, mWindow, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (mX->mWindowSurface) cairo_xlib_surface_set_size(mX->mWindowSurface, w, h);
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
  if (resizeWindow) SetPlatformWindowSize(WindowWidth(), WindowHeight());
}

// ---------------------------------------------------------------- events

void IGraphicsLinux::ProcessPlatformEvents() {
  while (mX && !ConnectionLost() && XPending(mX->mDisplay) > 0) {
    XEvent event;
    XNextEvent(mX->mDisplay, &event);
    HandleXEvent(&event);
  }
}

void IGraphicsLinux::HandleXEvent(void* xevent) {
  XEvent& event = *static_cast<XEvent*>(xevent);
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
      if (b.button == Button4 || b.button == Button5) {
        OnMouseWheel(x, y, ModOf(b.state, 0), b.button == Button4 ? 1.f : -1.f);
        break;
      }
      if (b.button > Button3) break;
      const IMouseMod mod = ModOf(b.state, b.button);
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
      if (!(event.xcrossing.state & (Button1Mask | Button2Mask | Button3Mask)))
        OnMouseOver(event.xcrossing.x / scale, event.xcrossing.y / scale,
                    ModOf(event.xcrossing.state, 0));
      break;
    case LeaveNotify:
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
        mX->mFocusTaken = false;
        OnFocusLost();
      }
      break;
    default: break;
  }
}

void IGraphicsLinux::PlatformTextEntryStarted() {
  if (!mX || !WindowIsViewable()) return;
  XErrorTrap trap(mX->mDisplay);
  if (!mX->mFocusTaken) {
    int revert = 0;
    XGetInputFocus(mX->mDisplay, &mX->mFocusBefore, &revert);
  }
  XSetInputFocus(mX->mDisplay, mWindow, RevertToParent, CurrentTime);
  mX->mFocusTaken = !trap.Failed();
}

void IGraphicsLinux::HideMouseCursor(bool hide, bool lock) {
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
  if (!mX || mCursorHidden) return;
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
  if (mWindowNeedsFullCopy && mX)
    CopyToWindow(IRECT(0.f, 0.f, static_cast<float>(mX->mWindowWidth),
                       static_cast<float>(mX->mWindowHeight)));
}

bool IGraphicsLinux::DrawDirty() {
  if (!mBackBuffer) return false;
  IRECT area;
  if (!IsDirty(area)) return false;
  Draw(area);
  return true;
}

void IGraphicsLinux::BeginFrame(const IRECT& area) {
  if (!mBackBuffer) return;
  mContext = cairo_create(mBackBuffer);
  cairo_scale(mContext, GetTotalScale(), GetTotalScale());
  const IRECT clip = area.GetPixelAligned(GetTotalScale());
  cairo_rectangle(mContext, clip.L, clip.T, clip.W(), clip.H());
  cairo_clip(mContext);
  cairo_set_source_rgb(mContext, 0, 0, 0);
  cairo_paint(mContext);
}

void IGraphicsLinux::EndFrame(const IRECT& area) {
  if (!mContext) return;
  cairo_destroy(mContext);
  mContext = nullptr;
  cairo_surface_flush(mBackBuffer);
  ++mFramesDrawn;
  if (mX) CopyToWindow(DeviceArea(area, GetTotalScale()));
}

void IGraphicsLinux::CopyToWindow(const IRECT& deviceArea) {
  if (!mX || !mBackBuffer) return;
  const int bufferWidth = cairo_image_surface_get_width(mBackBuffer);
  const int bufferHeight = cairo_image_surface_get_height(mBackBuffer);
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
      cairo_surface_flush(mBackBuffer);
      // The image borrows the back buffer's pixels; it is detached before it is destroyed.
      XImage* image =
          XCreateImage(mX->mDisplay, mX->mVisual, static_cast<unsigned>(mX->mDepth), ZPixmap, 0,
                       reinterpret_cast<char*>(cairo_image_surface_get_data(mBackBuffer)),
                       static_cast<unsigned>(bufferWidth), static_cast<unsigned>(bufferHeight), 32,
                       cairo_image_surface_get_stride(mBackBuffer));
      if (image) {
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
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, mBackBuffer, 0, 0);
  cairo_rectangle(cr, 0, 0, bufferWidth, bufferHeight);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mX->mWindowSurface);
  XFlush(mX->mDisplay);
}

uint32_t IGraphicsLinux::GetPixel(int x, int y) const {
  if (!mBackBuffer) return 0;
  const int w = cairo_image_surface_get_width(mBackBuffer);
  const int h = cairo_image_surface_get_height(mBackBuffer);
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  cairo_surface_flush(mBackBuffer);
  const unsigned char* data = cairo_image_surface_get_data(mBackBuffer);
  const int stride = cairo_image_surface_get_stride(mBackBuffer);
  uint32_t pixel = 0;
  std::memcpy(
      &pixel,
      data + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 4, 4);
  return pixel;
}

bool IGraphicsLinux::WritePNG(const char* path) const {
  return mBackBuffer && path &&
         cairo_surface_write_to_png(mBackBuffer, path) == CAIRO_STATUS_SUCCESS;
}

// ---------------------------------------------------------------- resources

bool IGraphicsLinux::LoadFont(const char* fontID, const char* fileNameOrResID) {
  if (!fontID || !*fontID) return false;
  if (mFonts.count(fontID)) return true;
  const std::string path = ResourceFile(fileNameOrResID);
  if (path.empty()) return false;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    FT_Done_FreeType(library);
    return false;
  }
  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  if (cairo_font_face_set_user_data(cairoFace, &kFreeTypeFaceKey, face, &ReleaseFreeTypeFace) !=
      CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return false;
  }
  mFonts[fontID] = std::make_unique<Font>(cairoFace);
  return true;
}

cairo_font_face_t* IGraphicsLinux::FontFace(const char* fontID) {
  auto found = mFonts.find(fontID && *fontID ? fontID : DEFAULT_FONT);
  if (found != mFonts.end()) return found->second->mFace;
  // A font that was never loaded: the default font, else any loaded one. No system font
  // lookup, so the editor looks the same on every system.
  found = mFonts.find(DEFAULT_FONT);
  if (found == mFonts.end() && LoadFont(DEFAULT_FONT, "Roboto-Regular.ttf"))
    found = mFonts.find(DEFAULT_FONT);
  if (found == mFonts.end()) found = mFonts.begin();
  return found != mFonts.end() ? found->second->mFace : nullptr;
}

APIBitmap* IGraphicsLinux::LoadAPIBitmap(const std::string& fileName, int scale) {
  auto found = mBitmapCache.find(fileName);
  if (found != mBitmapCache.end()) return found->second.get();
  const std::string path = ResourceFile(fileName.c_str());
  if (path.empty()) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  ++mBitmapFilesLoaded;
  auto bitmap = std::make_unique<APIBitmap>(surface, scale);
  APIBitmap* result = bitmap.get();
  mBitmapCache[fileName] = std::move(bitmap);
  return result;
}

IBitmap IGraphicsLinux::LoadBitmap(const char* name, int nStates, bool framesAreHorizontal,
                                   int targetScale) {
  if (!name || !*name) return IBitmap();
  std::string base = name;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0)
    base.resize(base.size() - 4);
  const int scale =
      targetScale > 0 ? targetScale : (GetTotalScale() > kHighResolutionThreshold ? 2 : 1);
  APIBitmap* bitmap = scale >= 2 ? LoadAPIBitmap(base + "@2x.png", 2) : nullptr;
  if (!bitmap) bitmap = LoadAPIBitmap(base + ".png", 1);
  if (!bitmap) return IBitmap(nullptr, 0, 0, nStates, framesAreHorizontal, name);
  const int w = cairo_image_surface_get_width(bitmap->mSurface) / bitmap->mScale;
  const int h = cairo_image_surface_get_height(bitmap->mSurface) / bitmap->mScale;
  return IBitmap(bitmap, w, h, nStates, framesAreHorizontal, name);
}

// ---------------------------------------------------------------- drawing

void IGraphicsLinux::SetSourceColor(const IColor& color, const IBlend* pBlend) {
  const double weight = pBlend ? pBlend->mWeight : 1.0;
  cairo_set_source_rgba(mContext, color.R / 255.0, color.G / 255.0, color.B / 255.0,
                        color.A / 255.0 * weight);
}

void IGraphicsLinux::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame,
                                const IBlend* pBlend) {
  APIBitmap* api = bitmap.GetAPIBitmap();
  if (!mContext || !api) return;
  frame = std::clamp(frame, 1, bitmap.N());
  const float fw = static_cast<float>(bitmap.FrameWidth());
  const float fh = static_cast<float>(bitmap.FrameHeight());
  const float sx = bitmap.GetFramesAreHorizontal() ? (frame - 1) * fw : 0.f;
  const float sy = bitmap.GetFramesAreHorizontal() ? 0.f : (frame - 1) * fh;
  cairo_save(mContext);
  cairo_rectangle(mContext, bounds.L, bounds.T, std::min(fw, bounds.W()), std::min(fh, bounds.H()));
  cairo_clip(mContext);
  cairo_translate(mContext, bounds.L - sx, bounds.T - sy);
  cairo_scale(mContext, 1.0 / api->mScale, 1.0 / api->mScale);
  cairo_set_source_surface(mContext, api->mSurface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(mContext), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(mContext, pBlend ? pBlend->mWeight : 1.0);
  cairo_restore(mContext);
}

float IGraphicsLinux::MeasureText(const IText& text, const char* str, IRECT& bounds) {
  cairo_t* cr = mContext;
  cairo_surface_t* scratch = nullptr;
  if (!cr) {
    scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cr = cairo_create(scratch);
  }
  cairo_font_extents_t font{};
  cairo_text_extents_t extents{};
  if (cairo_font_face_t* face = FontFace(text.mFont)) {
    cairo_save(cr);
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, text.mSize);
    cairo_font_extents(cr, &font);
    std::string replaced;
    if (str && *str) cairo_text_extents(cr, DrawableUtf8(str, replaced), &extents);
    cairo_restore(cr);
  }
  if (scratch) {
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
  }
  const float width = static_cast<float>(extents.x_advance);
  const float height = static_cast<float>(font.ascent + font.descent);
  float left = bounds.L;
  if (text.mAlign == EAlign::Center) left = bounds.MW() - 0.5f * width;
  if (text.mAlign == EAlign::Far) left = bounds.R - width;
  float top = bounds.T;
  if (text.mVAlign == EVAlign::Middle) top = bounds.MH() - 0.5f * height;
  if (text.mVAlign == EVAlign::Bottom) top = bounds.B - height;
  bounds = IRECT(left, top, left + width, top + height);
  return width;
}

void IGraphicsLinux::DrawText(const IText& text, const char* str, const IRECT& bounds,
                              const IBlend* pBlend) {
  if (!mContext || !str || !*str) return;
  cairo_font_face_t* face = FontFace(text.mFont);
  if (!face) return;
  // Cairo refuses text that is not valid UTF-8 and then draws nothing more in this context (the
  // rest of the frame, menus included): invalid bytes are drawn as U+FFFD instead.
  std::string replaced;
  const char* valid = DrawableUtf8(str, replaced);
  cairo_save(mContext);
  cairo_set_font_face(mContext, face);
  cairo_set_font_size(mContext, text.mSize);
  cairo_font_extents_t font{};
  cairo_font_extents(mContext, &font);
  cairo_text_extents_t extents{};
  cairo_text_extents(mContext, valid, &extents);
  double x = bounds.L;
  if (text.mAlign == EAlign::Center) x = bounds.MW() - 0.5 * extents.x_advance;
  if (text.mAlign == EAlign::Far) x = bounds.R - extents.x_advance;
  double y = bounds.T + font.ascent;
  if (text.mVAlign == EVAlign::Middle) y = bounds.MH() + 0.5 * (font.ascent - font.descent);
  if (text.mVAlign == EVAlign::Bottom) y = bounds.B - font.descent;
  if (text.mAngle != 0.f) {
    cairo_translate(mContext, bounds.MW(), bounds.MH());
    cairo_rotate(mContext, text.mAngle * M_PI / 180.0);
    cairo_translate(mContext, -bounds.MW(), -bounds.MH());
  }
  SetSourceColor(text.mFGColor, pBlend);
  cairo_move_to(mContext, x, y);
  cairo_show_text(mContext, valid);
  cairo_restore(mContext);
}

void IGraphicsLinux::FillRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend) {
  if (!mContext) return;
  SetSourceColor(color, pBlend);
  cairo_rectangle(mContext, bounds.L, bounds.T, bounds.W(), bounds.H());
  cairo_fill(mContext);
}

void IGraphicsLinux::DrawRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend,
                              float thickness) {
  if (!mContext) return;
  SetSourceColor(color, pBlend);
  cairo_set_line_width(mContext, thickness);
  const double inset = 0.5 * thickness;
  cairo_rectangle(mContext, bounds.L + inset, bounds.T + inset, bounds.W() - thickness,
                  bounds.H() - thickness);
  cairo_stroke(mContext);
}

void IGraphicsLinux::FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius,
                                   const IBlend* pBlend) {
  if (!mContext) return;
  const double r = std::min<double>(cornerRadius, 0.5 * std::min(bounds.W(), bounds.H()));
  SetSourceColor(color, pBlend);
  cairo_new_sub_path(mContext);
  cairo_arc(mContext, bounds.R - r, bounds.T + r, r, -M_PI / 2, 0);
  cairo_arc(mContext, bounds.R - r, bounds.B - r, r, 0, M_PI / 2);
  cairo_arc(mContext, bounds.L + r, bounds.B - r, r, M_PI / 2, M_PI);
  cairo_arc(mContext, bounds.L + r, bounds.T + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(mContext);
  cairo_fill(mContext);
}

void IGraphicsLinux::DrawLine(const IColor& color, float x1, float y1, float x2, float y2,
                              const IBlend* pBlend, float thickness) {
  if (!mContext) return;
  SetSourceColor(color, pBlend);
  cairo_set_line_width(mContext, thickness);
  cairo_move_to(mContext, x1, y1);
  cairo_line_to(mContext, x2, y2);
  cairo_stroke(mContext);
}

void IGraphicsLinux::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2,
                                  float x3, float y3, const IBlend* pBlend) {
  if (!mContext) return;
  SetSourceColor(color, pBlend);
  cairo_move_to(mContext, x1, y1);
  cairo_line_to(mContext, x2, y2);
  cairo_line_to(mContext, x3, y3);
  cairo_close_path(mContext);
  cairo_fill(mContext);
}

IGraphics* MakeGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale) {
  return new IGraphicsLinux(dlg, w, h, fps, scale);
}

MessageBoxOwner IGraphicsLinux::GetMessageBoxOwner() const {
  MessageBoxOwner owner;
  if (mX && mWindow) {
    owner.display = mX->mDisplay;
    owner.window = mWindow;
  }
  return owner;
}

}  // namespace igraphics
}  // namespace iplug
