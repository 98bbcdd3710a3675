/*
 * Turns font files into cairo font faces and draws shapes and text on a context that the caller
 * owns. Text runs from Label through SelectFont and SetColour to DrawText, which measures with
 * TextWidth, so the font has to be selected before either of the last two is called. Well, KeyCap
 * and LedBar stack translucent and solid fills on paths from RoundedRect, and their drawing order
 * creates the depth. Colour and font settings stay on the context after a call.
 */
#include "Painter.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>

namespace q3res {
namespace {

// Created by the first LoadFace and shared by later ones. It has to outlive the faces, because
// FT_Done_Face still needs the library when cairo lets go of a face late.
FT_Library gFreeType = nullptr;
// Cairo identifies user data by the address of its key, so the contents are not set.
cairo_user_data_key_t gFaceKey;

void DoneFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

// The cairo face owns the FreeType face, so it lives as long as cairo caches the face.
cairo_font_face_t* LoadFace(const std::string& path) {
  if (!gFreeType && FT_Init_FreeType(&gFreeType) != 0) {
    std::fprintf(stderr, "FreeType could not be initialised\n");
    return nullptr;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(gFreeType, path.c_str(), 0, &face) != 0) {
    std::fprintf(stderr, "cannot read font %s\n", path.c_str());
    return nullptr;
  }
  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  // Once attached, the FreeType face is freed by cairo through DoneFace. If attaching fails no
  // callback is registered, so both are released by hand, the cairo face first because it refers
  // to the other.
  if (cairo_font_face_set_user_data(cairoFace, &gFaceKey, face, DoneFace) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(face);
    return nullptr;
  }
  return cairoFace;
}

// Byte length of the UTF-8 sequence that starts with c.
int Utf8Length(unsigned char c) {
  // The leading bits give the length: 0xC3 >> 5 is 6, so two bytes, and 0xE2 >> 4 is 0xE, so
  // three. The caller must pass the first byte of a sequence, not a continuation byte.
  if (c < 0x80) return 1;
  if ((c >> 5) == 0x6) return 2;
  if ((c >> 4) == 0xE) return 3;
  return 4;
}

}  // namespace

Fonts::~Fonts() {
  if (mRegular) cairo_font_face_destroy(mRegular);
  if (mBold) cairo_font_face_destroy(mBold);
}

bool Fonts::Load(const std::string& regularPath, const std::string& boldPath) {
  // Both files are tried even if the first fails, so each unreadable one is reported; the
  // destructor releases whichever did load.
  mRegular = LoadFace(regularPath);
  mBold = LoadFace(boldPath);
  return mRegular && mBold;
}

void SetColour(cairo_t* cr, Rgb c, double alpha) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Adds four quarter arcs clockwise from the upper right corner; cairo_arc joins each to the one
// before with a straight line, which forms the sides. It just builds the path, and the caller
// fills, strokes or clips it. Keep r within half the shorter side.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Without this, cairo_arc would draw a line from any current point to the first corner.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
  cairo_close_path(cr);
}

void VerticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, p);
  // The context holds its own reference to the pattern, so ours can go now.
  cairo_pattern_destroy(p);
}

void SelectFont(cairo_t* cr, cairo_font_face_t* face, double size) {
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, size);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

// Measures the advance, not the inked area, so spaces at the ends count. Tracked text is summed
// character by character, just as DrawText places it.
double TextWidth(cairo_t* cr, const std::string& text, double tracking) {
  if (tracking == 0.0) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    return e.x_advance;
  }
  double width = 0.0;
  int count = 0;
  for (size_t i = 0; i < text.size();) {
    int n = Utf8Length(static_cast<unsigned char>(text[i]));
    std::string one = text.substr(i, n);
    cairo_text_extents_t e;
    cairo_text_extents(cr, one.c_str(), &e);
    width += e.x_advance;
    ++count;
    i += n;
  }
  // Tracking lies between characters: four characters at 1.5 add 4.5, and empty text adds 0
  // instead of minus one gap.
  return width + tracking * (count > 0 ? count - 1 : 0);
}

void DrawText(cairo_t* cr, const std::string& text, double x, double y, Align align,
              double tracking) {
  double width = TextWidth(cr, text, tracking);
  // With x = 100 and a width of 40, the text starts at 100, 80 or 60 for left, centre or right.
  double left = align == Align::kLeft ? x : align == Align::kCenter ? x - width / 2 : x - width;
  if (tracking == 0.0) {
    cairo_move_to(cr, left, y);
    cairo_show_text(cr, text.c_str());
    return;
  }
  double pen = left;
  for (size_t i = 0; i < text.size();) {
    int n = Utf8Length(static_cast<unsigned char>(text[i]));
    std::string one = text.substr(i, n);
    cairo_text_extents_t e;
    cairo_text_extents(cr, one.c_str(), &e);
    cairo_move_to(cr, pen, y);
    cairo_show_text(cr, one.c_str());
    // Must advance as TextWidth does, or centred and right-aligned text would miss its mark.
    pen += e.x_advance + tracking;
    i += n;
  }
}

void Label(cairo_t* cr, cairo_font_face_t* face, double size, Rgb c, const std::string& text,
           double x, double y, Align align, double tracking) {
  SelectFont(cr, face, size);
  SetColour(cr, c);
  DrawText(cr, text, x, y, align, tracking);
}

void Well(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Light lip under the lower edge, then the dark field, then a shadow falling from the top.
  RoundedRect(cr, x - 0.5, y - 0.5, w + 1, h + 1.5, r + 0.5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
  cairo_fill(cr);
  // This rim ends at y + h + 0.5 and the lip at y + h + 1, so half a unit of the lip stays
  // uncovered below.
  RoundedRect(cr, x - 0.5, y - 0.5, w + 1, h + 1, r + 0.5);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_fill(cr);
  RoundedRect(cr, x, y, w, h, r);
  SetColour(cr, colour::kWell);
  // The path is kept because it becomes the clip that holds the shadow inside the rounded corners.
  cairo_fill_preserve(cr);
  cairo_save(cr);
  cairo_clip(cr);
  cairo_pattern_t* shadow = cairo_pattern_create_linear(0, y, 0, y + 6);
  cairo_pattern_add_color_stop_rgba(shadow, 0, 0, 0, 0, 0.6);
  cairo_pattern_add_color_stop_rgba(shadow, 1, 0, 0, 0, 0);
  cairo_set_source(cr, shadow);
  cairo_paint(cr);
  cairo_pattern_destroy(shadow);
  cairo_restore(cr);
}

void KeyCap(cairo_t* cr, double x, double y, double w, double h, bool pressed) {
  const double r = 4;
  if (!pressed) {
    // Drop shadow under a raised key.
    RoundedRect(cr, x + 0.5, y + 1.5, w - 1, h - 1, r);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_fill(cr);
  }
  // A raised body gives up its last unit to the shadow: with y = 0 and h = 20 its outline ends at
  // 19, pressed at 20. The half-unit insets centre the one-unit stroke on whole pixels at 1x.
  double bodyBottom = pressed ? y + h : y + h - 1;
  RoundedRect(cr, x + 0.5, y + 0.5, w - 1, bodyBottom - y - 1, r);
  if (pressed)
    VerticalGradient(cr, y, y + h, Rgb8(33, 35, 39), Rgb8(40, 42, 47));
  else
    VerticalGradient(cr, y, y + h, colour::kKeyTop, colour::kKeyBottom);
  cairo_fill_preserve(cr);
  SetColour(cr, colour::kKeyEdge);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // Highlight along the top edge (raised) or a shadow inside it (pressed).
  cairo_save(cr);
  RoundedRect(cr, x + 1, y + 1, w - 2, bodyBottom - y - 2, r - 0.5);
  cairo_clip(cr);
  // The line width of 1 still applies, so this covers y + 1 to y + 2, just inside the edge stroke.
  cairo_move_to(cr, x + 2, y + 1.5);
  cairo_line_to(cr, x + w - 2, y + 1.5);
  if (pressed)
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  else
    cairo_set_source_rgba(cr, 1, 1, 1, 0.10);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void LedBar(cairo_t* cr, double cx, double cy, double w, bool lit, Rgb lc) {
  const double h = 3;
  double x = cx - w / 2, y = cy - h / 2;
  if (lit) {
    // Soft glow around the lit bar.
    for (int i = 3; i >= 1; --i) {
      // Each pass grows the bar by i * 1.5 on every side, so a bar of 20 by 3 becomes 29 by 12 at
      // i = 3. The faint layers overlap, which makes the glow strongest next to the bar.
      RoundedRect(cr, x - i * 1.5, y - i * 1.5, w + i * 3, h + i * 3, 1.5 + i * 1.5);
      SetColour(cr, lc, 0.07);
      cairo_fill(cr);
    }
    RoundedRect(cr, x, y, w, h, 1.5);
    SetColour(cr, lc);
    cairo_fill(cr);
    RoundedRect(cr, x + 1, y + 0.5, w - 2, 1, 0.5);
    cairo_set_source_rgba(cr, 1, 1, 0.9, 0.55);
    cairo_fill(cr);
  } else {
    RoundedRect(cr, x, y, w, h, 1.5);
    SetColour(cr, colour::kLedOff);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
  }
}

}  // namespace q3res
