// x11-tool: small X11 helpers for checking a plug-in's editor inside a real host, whose windows
// plugin-host does not own.
//   x11-tool find TEXT           windows whose name contains TEXT:
//                                "ID WIDTHxHEIGHT+X+Y viewable|unmapped NAME"
//   x11-tool find-class CLASS    windows whose WM_CLASS class is CLASS, same format
//   x11-tool children ID         the direct children of ID, same format
//   x11-tool snapshot ID FILE    the window as the server shows it, as PNG;
//                                prints "WIDTH x HEIGHT colours=N" (N distinct colours, at most
//                                1000)
//   x11-tool key ID KEYS         focuses ID's top-level window and types KEYS through XTest,
//                                e.g. "ctrl+q" or "Return"
//   x11-tool click ID X Y        moves the pointer to (X, Y) inside ID and clicks button 1
//                                through XTest; fails when another window is on top there
//   x11-tool text ID             prints the text a message box window carries in its
//                                property, as it is
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/os/MessageBox.h"
#include "tools/plugin-host/window_image.h"

namespace {

using plugin_host::CaptureWindow;

std::string NameOf(Display* display, Window w) {
  char* name = nullptr;
  std::string out;
  if (XFetchName(display, w, &name) && name) out = name;
  if (name) XFree(name);
  return out;
}

std::vector<Window> Children(Display* display, Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  std::vector<Window> out;
  if (XQueryTree(display, w, &root, &parent, &children, &count))
    out.assign(children, children + count);
  if (children) XFree(children);
  return out;
}

void Print(Display* display, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, w, &a)) return;
  int x = 0, y = 0;
  Window ignored = 0;
  XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &x, &y, &ignored);
  std::printf("0x%lx %dx%d+%d+%d %s %s\n", w, a.width, a.height, x, y,
              a.map_state == IsViewable ? "viewable" : "unmapped", NameOf(display, w).c_str());
}

void Find(Display* display, Window w, const std::string& text) {
  const std::string name = NameOf(display, w);
  if (!name.empty() && name.find(text) != std::string::npos) Print(display, w);
  for (Window child : Children(display, w)) Find(display, child, text);
}

std::string ClassOf(Display* display, Window w) {
  XClassHint hint{};
  std::string out;
  if (!XGetClassHint(display, w, &hint)) return out;
  if (hint.res_class) out = hint.res_class;
  XFree(hint.res_name);
  XFree(hint.res_class);
  return out;
}

void FindClass(Display* display, Window w, const std::string& windowClass) {
  if (ClassOf(display, w) == windowClass) Print(display, w);
  for (Window child : Children(display, w)) FindClass(display, child, windowClass);
}

int Snapshot(Display* display, Window window, const char* path) {
  cairo_surface_t* surface = CaptureWindow(display, window);
  if (!surface) {
    std::fprintf(stderr, "x11-tool: window 0x%lx is not on screen\n", window);
    return 1;
  }
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // A window that was never drawn shows one colour.
  std::set<uint32_t> colours;
  for (int y = 0; y < height && colours.size() < 1000; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(pixels + y * stride);
    for (int x = 0; x < width && colours.size() < 1000; ++x) colours.insert(row[x]);
  }
  const bool written = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!written) std::fprintf(stderr, "x11-tool: cannot write %s\n", path);
  std::printf("%d x %d colours=%zu\n", width, height, colours.size());
  return written ? 0 : 1;
}

// "ctrl+shift+q": modifiers held while the last key is pressed.
int Keys(Display* display, Window window, const std::string& spec) {
  std::vector<KeyCode> held;
  size_t start = 0;
  KeyCode key = 0;
  while (true) {
    const size_t plus = spec.find('+', start);
    const std::string part =
        spec.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    KeySym sym = part == "ctrl"    ? XK_Control_L
                 : part == "shift" ? XK_Shift_L
                 : part == "alt"   ? XK_Alt_L
                                   : XStringToKeysym(part.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) {
      std::fprintf(stderr, "x11-tool: unknown key '%s'\n", part.c_str());
      return 1;
    }
    if (plus == std::string::npos) {
      key = code;
      break;
    }
    held.push_back(code);
    start = plus + 1;
  }
  XRaiseWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  usleep(200000);
  for (KeyCode code : held) XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  for (auto it = held.rbegin(); it != held.rend(); ++it)
    XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XSync(display, False);
  return 0;
}

// The deepest window under the pointer.
Window WindowAtPointer(Display* display) {
  Window at = DefaultRootWindow(display);
  for (int depth = 0; depth < 64; ++depth) {
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, at, &root, &child, &rootX, &rootY, &x, &y, &mask) || !child) break;
    at = child;
  }
  return at;
}

bool IsWithin(Display* display, Window w, Window ancestor) {
  for (int depth = 0; w && depth < 64; ++depth) {
    if (w == ancestor) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    w = parent;
  }
  return false;
}

int Click(Display* display, Window window, int x, int y) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) {
    std::fprintf(stderr, "x11-tool: window 0x%lx is not on screen\n", window);
    return 1;
  }
  int rootX = 0, rootY = 0;
  Window ignored = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY,
                        &ignored);
  XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
  XSync(display, False);
  // The server sends the click to whatever is on top: refuse rather than click another window.
  const Window under = WindowAtPointer(display);
  if (!IsWithin(display, under, window)) {
    std::fprintf(stderr, "x11-tool: 0x%lx is under the pointer at %d,%d of 0x%lx\n", under, x, y,
                 window);
    return 1;
  }
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  return 0;
}

int Text(Display* display, Window window) {
  const Atom property = XInternAtom(display, iplug::kMessageBoxTextProperty, False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  std::string text;
  long offset = 0;  // in 32-bit units, as the protocol counts
  for (;;) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, offset, 1 << 16, False, utf8, &type, &format,
                           &items, &after, &data) != Success ||
        type != utf8 || format != 8) {
      if (data) XFree(data);
      std::fprintf(stderr, "x11-tool: window 0x%lx has no %s text\n", window,
                   iplug::kMessageBoxTextProperty);
      return 1;
    }
    text.append(reinterpret_cast<const char*>(data), items);
    XFree(data);
    if (after == 0) break;
    offset += static_cast<long>(items / 4);
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const bool ok = (command == "find" && argc == 3) || (command == "find-class" && argc == 3) ||
                  (command == "children" && argc == 3) || (command == "snapshot" && argc == 4) ||
                  (command == "key" && argc == 4) || (command == "click" && argc == 5) ||
                  (command == "text" && argc == 3);
  if (!ok) {
    std::fprintf(stderr,
                 "usage: x11-tool find TEXT | find-class CLASS | children ID | snapshot ID FILE.png"
                 " | key ID KEYS | click ID X Y | text ID\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11-tool: cannot open the X display\n");
    return 1;
  }
  int status = 0;
  if (command == "find") {
    Find(display, DefaultRootWindow(display), argv[2]);
  } else if (command == "find-class") {
    FindClass(display, DefaultRootWindow(display), argv[2]);
  } else {
    const Window window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
    XWindowAttributes a{};
    if (!window || !XGetWindowAttributes(display, window, &a)) {
      std::fprintf(stderr, "x11-tool: no window %s\n", argv[2]);
      status = 1;
    } else if (command == "children") {
      for (Window child : Children(display, window)) Print(display, child);
    } else if (command == "snapshot") {
      status = Snapshot(display, window, argv[3]);
    } else if (command == "click") {
      status = Click(display, window, std::atoi(argv[3]), std::atoi(argv[4]));
    } else if (command == "text") {
      status = Text(display, window);
    } else {
      status = Keys(display, window, argv[3]);
    }
  }
  XCloseDisplay(display);
  return status;
}
