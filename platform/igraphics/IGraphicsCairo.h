#pragma once
// The Cairo objects the graphics object keeps between frames: shared by its drawing
// (IGraphicsCairo.cpp) and its window (IGraphicsLinux.cpp), which owns and releases them.

#include <cairo.h>

#include "platform/igraphics/IGraphicsLinux.h"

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

}  // namespace igraphics
}  // namespace iplug
