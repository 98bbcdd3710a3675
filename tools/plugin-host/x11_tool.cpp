// x11-tool: small X11 helpers for checking a plug-in's editor inside a real host, whose windows
// plugin-host does not own.
//   x11-tool find TEXT           windows whose name contains TEXT: "ID WIDTHxHEIGHT+X+Y NAME"
//   x11-tool children ID         the direct children of ID, same format
//   x11-tool snapshot ID FILE    the window as the server shows it, as PNG;
//                                prints "WIDTH x HEIGHT colours=N" (N distinct colours, at most
//                                1000)
//   x11-tool key ID KEYS         focuses ID's top-level window and types KEYS through XTest,
//                                e.g. "ctrl+q" or "Return"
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

namespace {

uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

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

int Snapshot(Display* display, Window window, const char* path) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) {
    std::fprintf(stderr, "x11-tool: window 0x%lx is not on screen\n", window);
    return 1;
  }
  XImage* image = XGetImage(display, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return 1;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // A window that was never drawn shows one colour.
  std::set<uint32_t> colours;
  for (int y = 0; y < a.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + y * stride);
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      row[x] = (Channel(p, image->red_mask) << 16) | (Channel(p, image->green_mask) << 8) |
               Channel(p, image->blue_mask);
      if (colours.size() < 1000) colours.insert(row[x]);
    }
  }
  cairo_surface_mark_dirty(surface);
  XDestroyImage(image);
  const bool written = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!written) std::fprintf(stderr, "x11-tool: cannot write %s\n", path);
  std::printf("%d x %d colours=%zu\n", a.width, a.height, colours.size());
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

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const bool ok = (command == "find" && argc == 3) || (command == "children" && argc == 3) ||
                  (command == "snapshot" && argc == 4) || (command == "key" && argc == 4);
  if (!ok) {
    std::fprintf(stderr,
                 "usage: x11-tool find TEXT | children ID | snapshot ID FILE.png | key ID KEYS\n");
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
    } else {
      status = Keys(display, window, argv[3]);
    }
  }
  XCloseDisplay(display);
  return status;
}
