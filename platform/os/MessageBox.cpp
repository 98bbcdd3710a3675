/*
 * Shows a modal message box drawn with Cairo in a plain X11 window and blocks until it is
 * answered. ShowPlatformMessageBox first tries an installed handler, then a real box through
 * ShowX11MessageBox, and falls back to a fixed answer when neither gives one. The real box opens
 * its own X connection, measures its text, creates the window and runs a nested event loop there;
 * the connection must outlive the box. kNoResult serves inside as "no answer yet" and, from
 * ShowX11MessageBox, as "no box could be shown".
 */
#include "platform/os/MessageBox.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include <utility>
#include <vector>
#include "platform/os/Paths.h"
#include "platform/os/Utf8Text.h"
#include "platform/os/XConnection.h"

namespace iplug {
namespace {

// Holds the one handler of the process, built on first use; while it is empty, real boxes are
// shown.
MessageBoxHandler& CurrentHandler() {
  static MessageBoxHandler handler;
  return handler;
}

struct Button {
  const char* label;
  EMsgBoxResult result;
};

// The order carries meaning: the first button is drawn as the default and answers Return, the last
// answers Escape, closing the window, a cancelled wait and a lost connection. With kMB_YESNO,
// Escape therefore gives kNO; with kMB_OK it gives kOK. The list is never empty, which the calls
// to front() and back() rely on.
std::vector<Button> ButtonsOf(EMsgBoxType type) {
  switch (type) {
    case kMB_OK: return {{"OK", kOK}};
    case kMB_OKCANCEL: return {{"OK", kOK}, {"Cancel", kCANCEL}};
    case kMB_YESNOCANCEL: return {{"Yes", kYES}, {"No", kNO}, {"Cancel", kCANCEL}};
    case kMB_YESNO: return {{"Yes", kYES}, {"No", kNO}};
    case kMB_RETRYCANCEL: return {{"Retry", kRETRY}, {"Cancel", kCANCEL}};
  }
  // Reached only by a value outside the cases above.
  return {{"OK", kOK}};
}

// Splits at line breaks and keeps empty lines in the middle: "a\n\nb" gives "a", "" and "b". An
// empty text gives one empty line, so the box has at least one line of height. The text must not
// be null.
std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char* c = text; *c; ++c) {
    if (*c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += *c;
    }
  }
  // A text that ends with a line break has no empty last line.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

constexpr double kFontSize = 13.0;
constexpr double kLineHeight = 18.0;
constexpr int kMinTextWidth = 260;
constexpr int kMaxTextWidth = 900;

// The box's font: the editor's text face from the bundle, else the system's copy. Loaded from
// its file for the box's lifetime, so nothing stays behind in the font caches.
class BoxFont {
 public:
  BoxFont() {
    // One FreeType library for the process; faces are freed with the cairo face that uses them.
    // Boxes may come from the timer threads of several instances at once.
    static const FT_Library library = [] {
      // The result is kept for the life of the process: after a failed start, later boxes do
      // without a loaded font too.
      FT_Library made = nullptr;
      return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    if (!library) return;
    const std::string candidates[] = {
        BundleResourcesPath() + "/Roboto-Regular.ttf",
        "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    FT_Face face = nullptr;
    for (const std::string& path : candidates) {
      if (access(path.c_str(), R_OK) == 0 && FT_New_Face(library, path.c_str(), 0, &face) == 0)
        break;
      // Cleared after each failure, so a null face after the loop means that no candidate could be
      // loaded.
      face = nullptr;
    }
    if (!face) return;
    mCairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    static const cairo_user_data_key_t kFaceKey{};
    // Cairo may hold references to its face beyond this object, and the FreeType face has to live
    // as long as they do. Tying it to the cairo face as user data frees it when the last reference
    // goes.
    if (cairo_font_face_set_user_data(mCairoFace, &kFaceKey, face, [](void* p) {
          FT_Done_Face(static_cast<FT_Face>(p));
        }) != CAIRO_STATUS_SUCCESS) {
      // The callback was not registered, so the FreeType face is freed by hand, after the cairo
      // face that uses it.
      cairo_font_face_destroy(mCairoFace);
      mCairoFace = nullptr;
      FT_Done_Face(face);
    }
  }
  ~BoxFont() {
    if (mCairoFace) cairo_font_face_destroy(mCairoFace);
  }
  BoxFont(const BoxFont&) = delete;
  BoxFont& operator=(const BoxFont&) = delete;

  // Without a loaded face only the size is set and Cairo's default font draws the text. Measure
  // and Draw both come through here, so the measured widths match what is drawn.
  void Apply(cairo_t* cr) const {
    if (mCairoFace) cairo_set_font_face(cr, mCairoFace);
    cairo_set_font_size(cr, kFontSize);
  }

 private:
  cairo_font_face_t* mCairoFace = nullptr;
};

// The box: its window, Cairo surface, lines and buttons.
class X11Box {
 public:
  // Only stores its arguments; the window comes with Create. The display is borrowed: the caller
  // closes it, after this object is gone.
  X11Box(Display* display, const std::vector<std::string>& lines, std::vector<Button> buttons)
      : mDisplay(display), mLines(lines), mButtons(std::move(buttons)) {}

  // Each resource is tested first, since Create may have failed halfway or the window may already
  // be gone. The flush sends the destroy request without waiting for another Xlib call.
  ~X11Box() {
    if (mSurface) cairo_surface_destroy(mSurface);
    if (mGC) XFreeGC(mDisplay, mGC);
    if (mWindow) XDestroyWindow(mDisplay, mWindow);
    XFlush(mDisplay);
  }

  bool Create(Window owner, const char* caption, const char* text) {
    // Has to come first: the position, the window and the image below all use the size it
    // computes.
    Measure();
    const int screen = DefaultScreen(mDisplay);
    const Window root = RootWindow(mDisplay, screen);
    // Zero when there is no owner or it cannot be queried; the box is then centred on the screen
    // and not tied to another window.
    const Window topLevel = TopLevelOf(owner, root);

    // Centred over the host's window, or the screen without one.
    int x = (DisplayWidth(mDisplay, screen) - mWidth) / 2;
    int y = (DisplayHeight(mDisplay, screen) - mHeight) / 2;
    XWindowAttributes attributes;
    // The top-level is a child of the root, so its x and y are already screen coordinates. A host
    // window at x 100, 800 wide, puts a box 300 wide at 100 + 250 = 350.
    if (topLevel && XGetWindowAttributes(mDisplay, topLevel, &attributes)) {
      x = attributes.x + (attributes.width - mWidth) / 2;
      y = attributes.y + (attributes.height - mHeight) / 2;
    }
    XSetWindowAttributes set{};
    set.background_pixel = 0xEEEEEC;
    set.event_mask =
        ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    mWindow =
        XCreateWindow(mDisplay, root, std::max(0, x), std::max(0, y), static_cast<unsigned>(mWidth),
                      static_cast<unsigned>(mHeight), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWEventMask, &set);
    if (!mWindow) return false;

    // The title is set twice: the older WM_NAME for simple window managers and _NET_WM_NAME, which
    // is defined as UTF-8.
    XStoreName(mDisplay, mWindow, caption);
    const Atom utf8 = XInternAtom(mDisplay, "UTF8_STRING", False);
    XChangeProperty(mDisplay, mWindow, XInternAtom(mDisplay, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(caption),
                    static_cast<int>(std::char_traits<char>::length(caption)));
    // The message exists on screen only as pixels; this property lets another X client read it as
    // text.
    XChangeProperty(mDisplay, mWindow, XInternAtom(mDisplay, kMessageBoxTextProperty, False), utf8,
                    8, PropModeReplace, reinterpret_cast<const unsigned char*>(text),
                    static_cast<int>(std::char_traits<char>::length(text)));
    XClassHint classHint;
    // XSetClassHint only reads the names, so casting away const is harmless.
    classHint.res_name = const_cast<char*>(kMessageBoxClass);
    classHint.res_class = const_cast<char*>(kMessageBoxClass);
    XSetClassHint(mDisplay, mWindow, &classHint);
    if (topLevel) XSetTransientForHint(mDisplay, mWindow, topLevel);
    const Atom type = XInternAtom(mDisplay, "_NET_WM_WINDOW_TYPE", False);
    const Atom dialog = XInternAtom(mDisplay, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // Xlib takes format 32 data as an array of long, which is the size of an Atom, so the address
    // of the Atom can be passed directly.
    XChangeProperty(mDisplay, mWindow, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog), 1);
    const Atom state = XInternAtom(mDisplay, "_NET_WM_STATE", False);
    const Atom modal = XInternAtom(mDisplay, "_NET_WM_STATE_MODAL", False);
    // Written directly because the window is not mapped yet; once it is, state changes have to be
    // requested from the window manager by a message.
    XChangeProperty(mDisplay, mWindow, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&modal), 1);
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->x = x;
    hints->y = y;
    // Equal minimum and maximum ask the window manager for a fixed size, because the layout and
    // the image are made once and never resized.
    hints->min_width = hints->max_width = mWidth;
    hints->min_height = hints->max_height = mHeight;
    XSetWMNormalHints(mDisplay, mWindow, hints);
    XFree(hints);
    // With this protocol set, the close button arrives as a ClientMessage that Handle answers;
    // otherwise the window manager may cut the connection.
    mDeleteWindow = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(mDisplay, mWindow, &mDeleteWindow, 1);

    // Drawn into an image and put into the window: no cairo state on the editor's connection
    // outlives the box.
    mSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, mWidth, mHeight);
    mGC = XCreateGC(mDisplay, mWindow, 0, nullptr);
    // Mapped after all properties are set, so the window manager sees a modal dialog from the
    // start. The first drawing follows on MapNotify or Expose.
    XMapRaised(mDisplay, mWindow);
    XFlush(mDisplay);
    return true;
  }

  // The nested loop on the box's own connection, until a button is pressed or the wait is
  // cancelled (then the last button is the answer).
  EMsgBoxResult Run(const UserWaitCancel* cancel) {
    for (;;) {
      // A connection the server dropped would spin Xlib's waits without end.
      if (XConnectionLost(mDisplay)) return mButtons.back().result;
      // Xlib may already have read events into its own queue, where poll cannot see them, so the
      // queue is emptied before sleeping. XPending also sends out buffered requests.
      while (XPending(mDisplay) > 0) {
        XEvent event;
        XNextEvent(mDisplay, &event);
        if (event.xany.window != mWindow) continue;
        const EMsgBoxResult result = Handle(event);
        if (result != kNoResult) return result;
      }
      // Looked at after the queue, so an answer the user has already given wins over the cancel.
      if (cancel && cancel->IsSignalled()) return mButtons.back().result;
      // poll ignores an entry with a negative descriptor, which covers both a missing cancel and
      // one without a descriptor.
      pollfd fds[2] = {{ConnectionNumber(mDisplay), POLLIN, 0},
                       {cancel ? cancel->FD() : -1, POLLIN, 0}};
      // Only a cancel without a descriptor needs a timeout, to be checked again at intervals;
      // otherwise the wait lasts until something arrives.
      poll(fds, 2, cancel && cancel->FD() < 0 ? kUserWaitPollMs : -1);
    }
  }

 private:
  // One event of the box's window: the answer, or kNoResult while the box stays.
  EMsgBoxResult Handle(XEvent& event) {
    switch (event.type) {
      case Expose:
        // A count above zero announces more Expose events; drawing the whole picture once at the
        // last one is enough.
        if (event.xexpose.count == 0) Draw();
        break;
      case MapNotify:
        // A viewable window may take the keyboard focus; the window manager may refuse it.
        XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
        Draw();
        break;
      case ButtonPress:
        if (event.xbutton.button == Button1) {
          // Gives -1 for a press beside the buttons, and the release is then ignored.
          mPressed = ButtonAt(event.xbutton.x, event.xbutton.y);
          Draw();
        }
        break;
      case ButtonRelease:
        if (event.xbutton.button == Button1 && mPressed >= 0) {
          const int released = ButtonAt(event.xbutton.x, event.xbutton.y);
          // Reset before drawing, so the button appears released again. It answers only if the
          // pointer is still on it: dragging off before letting go takes the click back.
          const int pressed = std::exchange(mPressed, -1);
          Draw();
          if (released == pressed) return mButtons[static_cast<size_t>(pressed)].result;
        }
        break;
      case KeyPress: {
        // Index 0 is the key without modifiers, so Shift or Caps Lock makes no difference.
        const KeySym key = XLookupKeysym(&event.xkey, 0);
        if (key == XK_Return || key == XK_KP_Enter) return mButtons.front().result;
        if (key == XK_Escape) return mButtons.back().result;
        break;
      }
      case ClientMessage:
        // For a window manager protocol message, the first data item names the protocol.
        if (static_cast<Atom>(event.xclient.data.l[0]) == mDeleteWindow)
          return mButtons.back().result;
        break;
      // The window no longer exists; clearing the handle keeps the destructor from destroying it a
      // second time.
      case DestroyNotify: mWindow = 0; return mButtons.back().result;
      default: break;
    }
    return kNoResult;
  }

  // The owner's ancestor that is a child of the root: the host's top-level (or its frame).
  Window TopLevelOf(Window window, Window root) const {
    // Climbs one parent at a time; the limit of 64 levels ends the walk in any case.
    for (int depth = 0; window && depth < 64; ++depth) {
      Window rootReturn = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(mDisplay, window, &rootReturn, &parent, &children, &count)) return 0;
      // XQueryTree allocates the list of children although only the parent is wanted.
      if (children) XFree(children);
      // A parent of 0 means that the window is itself a root.
      if (parent == root || parent == 0) return window;
      window = parent;
    }
    return window;
  }

  // Text can only be measured through a Cairo context, so a throwaway 1 by 1 image provides one
  // before the window exists. The text width is kept between kMinTextWidth and kMaxTextWidth, but
  // a wider row of buttons still widens the box.
  void Measure() {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    mFont.Apply(cr);
    double textWidth = kMinTextWidth;
    for (const std::string& line : mLines) {
      cairo_text_extents_t extents;
      cairo_text_extents(cr, line.c_str(), &extents);
      textWidth = std::max(textWidth, extents.x_advance);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    const int buttonsWidth =
        static_cast<int>(mButtons.size()) * (kMessageBoxButtonWidth + kMessageBoxButtonGap);
    mWidth = std::max(static_cast<int>(std::min<double>(textWidth, kMaxTextWidth)), buttonsWidth) +
             2 * kMessageBoxMargin;
    // Three lines take 3 * 18 = 54 pixels; the three margins lie above the text, between text and
    // buttons, and below the buttons.
    mHeight = static_cast<int>(mLines.size() * kLineHeight) + 3 * kMessageBoxMargin +
              kMessageBoxButtonHeight;
  }

  // Button i's rectangle: x, y, width, height.
  void ButtonRect(int i, int& x, int& y) const {
    // Places the row against the right margin; the size is the same for each button, so only the
    // corner is returned. Of three buttons, the first has three widths and two gaps between its
    // left edge and the margin, the last one width and no gap.
    const int n = static_cast<int>(mButtons.size());
    x = mWidth - kMessageBoxMargin - (n - i) * kMessageBoxButtonWidth -
        (n - 1 - i) * kMessageBoxButtonGap;
    y = mHeight - kMessageBoxMargin - kMessageBoxButtonHeight;
  }

  // Uses the same corner as Draw, so clicks match the picture. The right and bottom edges are
  // exclusive; -1 means no button.
  int ButtonAt(int px, int py) const {
    for (int i = 0; i < static_cast<int>(mButtons.size()); ++i) {
      int x = 0, y = 0;
      ButtonRect(i, x, y);
      if (px >= x && px < x + kMessageBoxButtonWidth && py >= y && py < y + kMessageBoxButtonHeight)
        return i;
    }
    return -1;
  }

  // Repaints the whole picture into the image on each call, with mPressed as the only part that
  // changes, then copies it to the window.
  void Draw() {
    if (!mSurface) return;
    cairo_t* cr = cairo_create(mSurface);
    // The window's background pixel 0xEEEEEC as fractions: 238 / 255 and 236 / 255.
    cairo_set_source_rgb(cr, 0.933, 0.933, 0.925);
    cairo_paint(cr);
    mFont.Apply(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    // Cairo places text by its baseline, so the first line starts one font size below the margin.
    double baseline = kMessageBoxMargin + kFontSize;
    for (const std::string& line : mLines) {
      cairo_move_to(cr, kMessageBoxMargin, baseline);
      cairo_show_text(cr, line.c_str());
      baseline += kLineHeight;
    }
    for (int i = 0; i < static_cast<int>(mButtons.size()); ++i) {
      int x = 0, y = 0;
      ButtonRect(i, x, y);
      const bool pressed = i == mPressed;
      const bool isDefault = i == 0;
      // A line one pixel wide is centred on its path: shifted by half a pixel it fills whole
      // pixels and stays sharp, and the size less one keeps the outline inside the button.
      cairo_rectangle(cr, x + 0.5, y + 0.5, kMessageBoxButtonWidth - 1,
                      kMessageBoxButtonHeight - 1);
      if (pressed)
        cairo_set_source_rgb(cr, 0.78, 0.6, 0.16);
      else
        cairo_set_source_rgb(cr, isDefault ? 0.96 : 0.98, isDefault ? 0.74 : 0.98,
                             isDefault ? 0.18 : 0.97);
      // Keeps the rectangle as the current path for the outline below.
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.24, 0.24, 0.25);
      cairo_set_line_width(cr, 1.0);
      cairo_stroke(cr);
      cairo_text_extents_t extents;
      cairo_text_extents(cr, mButtons[static_cast<size_t>(i)].label, &extents);
      cairo_move_to(cr, x + (kMessageBoxButtonWidth - extents.x_advance) / 2.0,
                    y + (kMessageBoxButtonHeight + extents.height) / 2.0);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
      cairo_show_text(cr, mButtons[static_cast<size_t>(i)].label);
    }
    cairo_destroy(cr);
    // Pending drawing has to reach the image before PutImage reads its memory directly.
    cairo_surface_flush(mSurface);
    PutImage();
    XFlush(mDisplay);
  }

  // Copies the picture into the window; on a visual that does not take 32-bit pixels as they
  // are, pixel by pixel.
  void PutImage() {
    const int screen = DefaultScreen(mDisplay);
    Visual* visual = DefaultVisual(mDisplay, screen);
    const int depth = DefaultDepth(mDisplay, screen);
    unsigned char* data = cairo_image_surface_get_data(mSurface);
    const int stride = cairo_image_surface_get_stride(mSurface);
    // Cairo's RGB24 pixel holds red, green and blue in these bit positions, so with matching masks
    // the image memory can be sent without conversion.
    const bool direct = (depth == 24 || depth == 32) && visual->red_mask == 0xFF0000 &&
                        visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
    // In the converting case the stride of 0 lets Xlib work out the row length, from which the
    // buffer is then sized.
    XImage* image = XCreateImage(mDisplay, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                 direct ? reinterpret_cast<char*>(data) : nullptr,
                                 static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight), 32,
                                 direct ? stride : 0);
    if (!image) return;
    std::vector<char> converted;
    if (!direct) {
      converted.resize(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(mHeight));
      image->data = converted.data();
      for (int y = 0; y < mHeight; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < mWidth; ++x) {
          const uint32_t rgb = row[x];
          XColor color{};
          // Widens 8 bits to the 16 that XColor uses: 0xFF * 257 = 0xFFFF and 0x80 * 257 = 0x8080,
          // so black and full intensity stay exact.
          color.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
          color.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
          color.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
          // Nearest colour of the default map; slow, but only for unusual visuals.
          XAllocColor(mDisplay, DefaultColormap(mDisplay, screen), &color);
          XPutPixel(image, x, y, color.pixel);
        }
      }
    }
    XPutImage(mDisplay, mWindow, mGC, image, 0, 0, 0, 0, static_cast<unsigned>(mWidth),
              static_cast<unsigned>(mHeight));
    // XDestroyImage would otherwise free this memory.
    image->data = nullptr;  // the pixels belong to the surface or the vector
    XDestroyImage(image);
  }

  Display* mDisplay;
  GC mGC = nullptr;
  BoxFont mFont;
  std::vector<std::string> mLines;
  std::vector<Button> mButtons;
  Window mWindow = 0;
  cairo_surface_t* mSurface = nullptr;
  Atom mDeleteWindow = 0;
  int mWidth = 0;
  int mHeight = 0;
  // Index of the button held down, or -1.
  int mPressed = -1;
};

}  // namespace

// Answers for a user who could not be asked: the agreeing button. This differs from a cancelled
// box, which takes the last one: kMB_YESNO gives kYES here but kNO on cancel.
EMsgBoxResult DefaultMessageBoxAnswer(EMsgBoxType type) {
  switch (type) {
    case kMB_OK:
    case kMB_OKCANCEL: return kOK;
    case kMB_YESNOCANCEL:
    case kMB_YESNO: return kYES;
    case kMB_RETRYCANCEL: return kRETRY;
  }
  return kOK;
}

EMsgBoxResult ShowX11MessageBox(const MessageBoxOwner& owner, const char* text, const char* caption,
                                EMsgBoxType type, const UserWaitCancel* cancel) {
  auto* ownerDisplay = static_cast<Display*>(owner.display);
  if (!ownerDisplay) return kNoResult;
  std::vector<Button> buttons = ButtonsOf(type);
  // Checked before anything is opened, so a wait that is already cancelled never flashes a box.
  if (cancel && cancel->IsSignalled()) return buttons.back().result;
  // Cairo draws nothing more once given text that is not valid UTF-8 (a file name may hold any
  // bytes): invalid bytes are shown as U+FFFD.
  const std::string validText = ValidUtf8(text ? text : "");
  const std::string validCaption = ValidUtf8(caption ? caption : "");
  // A connection of the box's own: the box waits on it while the editor's connection goes on
  // serving the host's calls on other threads.
  Display* display = OpenXConnection(DisplayString(ownerDisplay));
  if (!display) return kNoResult;
  EMsgBoxResult result = kNoResult;
  {
    // The inner scope ends the box before the connection closes, because its destructor still
    // makes X calls.
    X11Box box(display, Lines(validText.c_str()), std::move(buttons));
    if (box.Create(static_cast<Window>(owner.window), validCaption.c_str(), validText.c_str()))
      result = box.Run(cancel);
  }
  CloseXConnection(display);
  return result;
}

EMsgBoxResult ShowPlatformMessageBox(const char* text, const char* caption, EMsgBoxType type,
                                     const MessageBoxOwner* owner, const UserWaitCancel* cancel) {
  const MessageBoxHandler& handler = CurrentHandler();
  // A handler replaces the box entirely: its answer is returned as it is, and it never receives
  // null strings.
  if (handler) return handler(text ? text : "", caption ? caption : "", type);
  if (owner && owner->display) {
    const EMsgBoxResult result = ShowX11MessageBox(*owner, text, caption, type, cancel);
    // kNoResult means that no box appeared, so the default answer below stands in.
    if (result != kNoResult) return result;
  }
  return DefaultMessageBoxAnswer(type);
}

// Passing an empty handler brings the real boxes back.
void SetPlatformMessageBoxHandler(MessageBoxHandler handler) {
  CurrentHandler() = std::move(handler);
}

}  // namespace iplug
