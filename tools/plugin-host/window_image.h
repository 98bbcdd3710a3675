#pragma once
// A window's pixels as the X server shows them, for the snapshots of plugin-host and x11-tool.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <cstdint>

namespace plugin_host {

// A channel of an X pixel scaled to 0..255 by its mask.
inline uint32_t PixelChannel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

// The part of a window that the screen shows: in the window's coordinates, cut by the screen's
// edges and by every ancestor's bounds. XGetImage refuses (BadMatch) any rectangle beyond it.
struct VisibleArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int windowWidth = 0;  // the whole window
  int windowHeight = 0;
  bool Whole() const { return width == windowWidth && height == windowHeight; }
};

// False when the window is not viewable or nothing of it is on screen.
inline bool FindVisibleArea(Display* display, Window window, VisibleArea& area) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return false;
  area = VisibleArea{0, 0, a.width, a.height, a.width, a.height};
  const Window root = a.root;
  int left = 0, top = 0;  // the window's origin on the root
  Window ignored = 0;
  if (!XTranslateCoordinates(display, window, root, 0, 0, &left, &top, &ignored)) return false;
  int right = left + a.width;
  int bottom = top + a.height;
  // Each ancestor clips its children; the root is the screen.
  for (Window w = window; w && w != root;) {
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, w, &rootReturn, &parent, &children, &count)) return false;
    if (children) XFree(children);
    XWindowAttributes pa{};
    if (!parent || !XGetWindowAttributes(display, parent, &pa)) return false;
    int px = 0, py = 0;
    if (!XTranslateCoordinates(display, parent, root, 0, 0, &px, &py, &ignored)) return false;
    left = std::max(left, px);
    top = std::max(top, py);
    right = std::min(right, px + pa.width);
    bottom = std::min(bottom, py + pa.height);
    w = parent;
  }
  if (right <= left || bottom <= top) return false;
  int originX = 0, originY = 0;
  XTranslateCoordinates(display, window, root, 0, 0, &originX, &originY, &ignored);
  area.x = left - originX;
  area.y = top - originY;
  area.width = right - left;
  area.height = bottom - top;
  return true;
}

// The viewable window as an RGB24 image surface the caller destroys: the part the screen shows
// (the whole window unless it reaches beyond the screen; `area` tells which part). Null when
// the window is not on screen or its image cannot be read.
inline cairo_surface_t* CaptureWindow(Display* display, Window window,
                                      VisibleArea* area = nullptr) {
  VisibleArea visible;
  if (!FindVisibleArea(display, window, visible)) return nullptr;
  if (area) *area = visible;
  XImage* image =
      XGetImage(display, window, visible.x, visible.y, static_cast<unsigned>(visible.width),
                static_cast<unsigned>(visible.height), AllPlanes, ZPixmap);
  if (!image) return nullptr;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, visible.width, visible.height);
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < visible.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + y * stride);
    for (int x = 0; x < visible.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      row[x] = (PixelChannel(p, image->red_mask) << 16) |
               (PixelChannel(p, image->green_mask) << 8) | PixelChannel(p, image->blue_mask);
    }
  }
  cairo_surface_mark_dirty(surface);
  XDestroyImage(image);
  return surface;
}

}  // namespace plugin_host
