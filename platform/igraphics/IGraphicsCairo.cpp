// The graphics object's drawing: the back buffer, fonts, bitmaps and the primitives, all
// with Cairo (text through FreeType). The window that shows it is in IGraphicsLinux.cpp.
#include "platform/igraphics/IGraphicsLinux.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/igraphics/IGraphicsCairo.h"
#include "platform/os/Paths.h"
#include "platform/os/Utf8Text.h"

namespace iplug {
namespace igraphics {

namespace {

// Pictures drawn at a total scale above this use the 2x resources.
constexpr float kHighResolutionThreshold = 1.5f;

// Cairo compares user data keys by address, so the contents of this object don't matter, but there
// must be exactly one of it.
const cairo_user_data_key_t kFreeTypeFaceKey{};

// Releases the FreeType face (and its library) once cairo lets go of the font face.
void ReleaseFreeTypeFace(void* data) {
  // The library pointer is reachable only through the face's glyph slot, so it is read before
  // FT_Done_Face frees that slot. The library goes last because the face belongs to it.
  auto* face = static_cast<FT_Face>(data);
  FT_Library library = face->glyph ? face->glyph->library : nullptr;
  FT_Done_Face(face);
  if (library) FT_Done_FreeType(library);
}

// Turns a resource name into a path: an absolute path stays as it is, any other name is put under
// the bundle's resource folder, or used unchanged when that folder is unknown. An empty result
// means there was no name, and the loaders treat that as failure.
std::string ResourceFile(const char* name) {
  if (!name || !*name) return {};
  if (name[0] == '/') return name;
  const std::string folder = BundleResourcesPath();
  return folder.empty() ? std::string(name) : folder + "/" + name;
}

// The device-pixel rectangle that covers an area of editor pixels.
IRECT DeviceArea(const IRECT& area, float scale) {
  // Rounds outwards, so a partly covered device pixel is included: at scale 1.5 an area from 1 to
  // 3 becomes 1.5 to 4.5, then 1 to 5.
  const IRECT scaled = area.GetScaled(scale);
  return IRECT(std::floor(scaled.L), std::floor(scaled.T), std::ceil(scaled.R),
               std::ceil(scaled.B));
}

}  // namespace

// Finds the library file that contains cairo_create and marks that loaded copy as not to be
// unloaded. RTLD_NOLOAD prevents a second copy from being loaded, and the mark survives the
// dlclose, which only gives back the extra reference.
void KeepGraphicsLibrariesLoaded() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&cairo_create), &info) == 0 || !info.dli_fname) return;
  if (void* cairo = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(cairo);
}

IRECT IRECT::GetPixelAligned() const {
  return IRECT(std::floor(L), std::floor(T), std::ceil(R), std::ceil(B));
}

// Aligns to device pixels but answers in editor pixels: at scale 1.5 the edges 1 and 3 become 1
// and 5 on the device, returned as about 0.67 and 3.33.
IRECT IRECT::GetPixelAligned(float scale) const {
  return GetScaled(scale).GetPixelAligned().GetScaled(1.f / scale);
}

// The new surface is made and checked before the old one is released, so a failure leaves the
// previous back buffer usable. Cairo reports failure through the surface's status, not through a
// null pointer.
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
  // The null pointer makes a second release harmless and lets DrawDirty, BeginFrame, GetPixel and
  // WritePNG return early.
  mBackBuffer = nullptr;
}

// Returns true only when a frame was drawn; without a back buffer or a dirty area nothing happens.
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
  // From here on the drawing methods work in editor pixels, and cairo maps them to device pixels.
  cairo_scale(mContext, GetTotalScale(), GetTotalScale());
  // The clip lies on whole device pixels. A fractional edge would be antialiased, and its pixels
  // would mix the new drawing with what the last frame left there.
  const IRECT clip = area.GetPixelAligned(GetTotalScale());
  cairo_rectangle(mContext, clip.L, clip.T, clip.W(), clip.H());
  cairo_clip(mContext);
  cairo_set_source_rgb(mContext, 0, 0, 0);
  // Clears the clipped area only; the rest of the back buffer keeps its earlier picture.
  cairo_paint(mContext);
}

void IGraphicsLinux::EndFrame(const IRECT& area) {
  if (!mContext) return;
  cairo_destroy(mContext);
  // A null context marks the time between frames: the drawing primitives return at once and
  // MeasureText switches to a scratch surface.
  mContext = nullptr;
  cairo_surface_flush(mBackBuffer);
  ++mFramesDrawn;
  // DeviceArea gives the same device rectangle that BeginFrame clipped to, so the pixels redrawn
  // are the ones copied. The flush above comes first so that pending drawing has reached the
  // surface memory.
  if (mX) CopyToWindow(DeviceArea(area, GetTotalScale()));
}

// Takes device pixels and returns cairo's ARGB32 value, alpha in the top byte and colours
// premultiplied. Outside the buffer the result is 0, which differs from opaque black, 0xFF000000.
uint32_t IGraphicsLinux::GetPixel(int x, int y) const {
  if (!mBackBuffer) return 0;
  const int w = cairo_image_surface_get_width(mBackBuffer);
  const int h = cairo_image_surface_get_height(mBackBuffer);
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  cairo_surface_flush(mBackBuffer);
  const unsigned char* data = cairo_image_surface_get_data(mBackBuffer);
  const int stride = cairo_image_surface_get_stride(mBackBuffer);
  uint32_t pixel = 0;
  // Rows are stride bytes apart, which may be more than width times 4. With a stride of 400, pixel
  // (3, 2) starts at byte 2 * 400 + 12 = 812.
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
  // The first file loaded under an ID stays: a later call with the same ID succeeds without
  // looking at its file name.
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
  // Ties the FreeType face to the lifetime of the cairo face, since cairo may hold references
  // after Font has dropped its own. If this fails the callback isn't attached, so face and library
  // are freed by hand below.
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

// The returned face is borrowed from mFonts, so callers must not destroy it. It is null only when
// no font is loaded and the default can't be loaded either.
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

// Pictures are cached by the name passed in, and the cache owns them. A failed load isn't cached,
// so the next call tries the file again. The scale counts only on first load; LoadBitmap keeps it
// consistent by pairing 2 with the "@2x" name.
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
  // A missing 2x picture falls back to the 1x file, so the scale to trust afterwards is
  // bitmap->mScale, not the one asked for.
  APIBitmap* bitmap = scale >= 2 ? LoadAPIBitmap(base + "@2x.png", 2) : nullptr;
  if (!bitmap) bitmap = LoadAPIBitmap(base + ".png", 1);
  if (!bitmap) return IBitmap(nullptr, 0, 0, nStates, framesAreHorizontal, name);
  // Sizes are reported in editor pixels: a 2x picture 128 pixels wide gives 64, the same as its 1x
  // version.
  const int w = cairo_image_surface_get_width(bitmap->mSurface) / bitmap->mScale;
  const int h = cairo_image_surface_get_height(bitmap->mSurface) / bitmap->mScale;
  return IBitmap(bitmap, w, h, nStates, framesAreHorizontal, name);
}

// ---------------------------------------------------------------- drawing

void IGraphicsLinux::SetSourceColor(const IColor& color, const IBlend* pBlend) {
  // The blend weight multiplies the colour's own alpha: A = 128 with weight 0.5 gives about 0.25.
  // The context isn't checked here, so callers do that first.
  const double weight = pBlend ? pBlend->mWeight : 1.0;
  cairo_set_source_rgba(mContext, color.R / 255.0, color.G / 255.0, color.B / 255.0,
                        color.A / 255.0 * weight);
}

void IGraphicsLinux::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame,
                                const IBlend* pBlend) {
  APIBitmap* api = bitmap.GetAPIBitmap();
  if (!mContext || !api) return;
  // Frames count from 1; numbers outside the range show the first or last frame.
  frame = std::clamp(frame, 1, bitmap.N());
  const float fw = static_cast<float>(bitmap.FrameWidth());
  const float fh = static_cast<float>(bitmap.FrameHeight());
  const float sx = bitmap.GetFramesAreHorizontal() ? (frame - 1) * fw : 0.f;
  const float sy = bitmap.GetFramesAreHorizontal() ? 0.f : (frame - 1) * fh;
  cairo_save(mContext);
  // The clip is at most one frame in size, which keeps neighbouring frames of the strip hidden
  // when bounds is larger.
  cairo_rectangle(mContext, bounds.L, bounds.T, std::min(fw, bounds.W()), std::min(fh, bounds.H()));
  cairo_clip(mContext);
  // Shifts the whole strip so that the wanted frame lands on bounds. For frame 3 of a vertical
  // strip with 40-pixel frames, sy is 80; with bounds.T = 10 the strip starts at -70 and frame 3
  // at 10.
  cairo_translate(mContext, bounds.L - sx, bounds.T - sy);
  cairo_scale(mContext, 1.0 / api->mScale, 1.0 / api->mScale);
  cairo_set_source_surface(mContext, api->mSurface, 0, 0);
  // The filter belongs to the source pattern, so it has to be set after the source.
  cairo_pattern_set_filter(cairo_get_source(mContext), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(mContext, pBlend ? pBlend->mWeight : 1.0);
  cairo_restore(mContext);
}

// Replaces bounds with the text's box, aligned inside the rectangle passed in, and returns the
// width. An empty string has width 0 but still the font's line height; without any font both are
// 0.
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
  // Centres the line box, as MeasureText does, and converts to the baseline cairo draws from. With
  // ascent 12, descent 4 and middle 50, the box runs from 42 to 58 and the baseline is 54.
  if (text.mVAlign == EVAlign::Middle) y = bounds.MH() + 0.5 * (font.ascent - font.descent);
  if (text.mVAlign == EVAlign::Bottom) y = bounds.B - font.descent;
  if (text.mAngle != 0.f) {
    // Turns the text about the centre of bounds, not about its start point; positive angles turn
    // clockwise because y grows downwards.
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
  // A stroke is centred on its path, so the path moves in by half the thickness to keep the
  // outline within bounds: for 0 to 10 and thickness 2 it runs from 1 to 9.
  const double inset = 0.5 * thickness;
  cairo_rectangle(mContext, bounds.L + inset, bounds.T + inset, bounds.W() - thickness,
                  bounds.H() - thickness);
  cairo_stroke(mContext);
}

void IGraphicsLinux::FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius,
                                   const IBlend* pBlend) {
  if (!mContext) return;
  // Limits the radius to half the shorter side so that the corners can't overlap: a 20 by 10
  // rectangle with radius 8 uses 5.
  const double r = std::min<double>(cornerRadius, 0.5 * std::min(bounds.W(), bounds.H()));
  SetSourceColor(color, pBlend);
  // Starts without a current point, so no line leads into the first arc. Cairo joins the following
  // arcs with straight lines, which form the sides.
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
  // The line is centred on these points, with half the thickness on either side.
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

}  // namespace igraphics
}  // namespace iplug
