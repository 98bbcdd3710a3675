// Drawing helpers shared by the bitmaps, the preview and the manual: fonts through FreeType,
// colours, rounded shapes and tracked text.
#pragma once

#include <cairo.h>

#include <string>

namespace q3res {

struct Rgb {
  double r;
  double g;
  double b;
};

constexpr Rgb Rgb8(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// The palette of the panel.
namespace colour {
inline constexpr Rgb kPanelTop = Rgb8(33, 35, 39);
inline constexpr Rgb kPanelBottom = Rgb8(23, 24, 27);
inline constexpr Rgb kHeader = Rgb8(18, 19, 22);
inline constexpr Rgb kCardTop = Rgb8(39, 41, 46);
inline constexpr Rgb kCardBottom = Rgb8(33, 35, 39);
inline constexpr Rgb kCardEdge = Rgb8(52, 55, 61);
inline constexpr Rgb kWell = Rgb8(11, 12, 14);
inline constexpr Rgb kKeyTop = Rgb8(60, 63, 69);
inline constexpr Rgb kKeyBottom = Rgb8(45, 47, 52);
inline constexpr Rgb kKeyEdge = Rgb8(17, 18, 20);
inline constexpr Rgb kHeading = Rgb8(214, 217, 222);
inline constexpr Rgb kLabel = Rgb8(138, 143, 151);
inline constexpr Rgb kDimLabel = Rgb8(100, 105, 113);
inline constexpr Rgb kCaption = Rgb8(176, 180, 187);
inline constexpr Rgb kCaptionLit = Rgb8(246, 240, 228);
inline constexpr Rgb kUnit = Rgb8(150, 154, 161);
inline constexpr Rgb kAmber = Rgb8(244, 189, 47);
inline constexpr Rgb kAmberDim = Rgb8(196, 158, 78);
inline constexpr Rgb kLedOff = Rgb8(58, 54, 47);
inline constexpr Rgb kLedAmber = Rgb8(255, 178, 44);
inline constexpr Rgb kLedRed = Rgb8(255, 84, 58);
inline constexpr Rgb kFlow = Rgb8(62, 65, 72);
}  // namespace colour

// The two fonts the bundle ships, as cairo font faces made from FreeType faces.
class Fonts {
 public:
  Fonts() = default;
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
  ~Fonts();

  // Loads both files; false (with a message on stderr) when FreeType cannot read one.
  bool Load(const std::string& regularPath, const std::string& boldPath);

  cairo_font_face_t* mRegular = nullptr;
  cairo_font_face_t* mBold = nullptr;
};

enum class Align { kLeft, kCenter, kRight };

void SetColour(cairo_t* cr, Rgb c, double alpha = 1.0);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void VerticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom);

// Selects the face and size with the options used everywhere (grey antialiasing, slight
// hinting, unhinted metrics so that layouts scale exactly from 1x to 2x).
void SelectFont(cairo_t* cr, cairo_font_face_t* face, double size);

// Width of the text with tracking (extra space between characters) in user units.
double TextWidth(cairo_t* cr, const std::string& text, double tracking = 0.0);

// Draws the text on the baseline y, aligned at x; the font must be selected.
void DrawText(cairo_t* cr, const std::string& text, double x, double y, Align align,
              double tracking = 0.0);

// Text drawn in one call: font, size, colour, position.
void Label(cairo_t* cr, cairo_font_face_t* face, double size, Rgb colour, const std::string& text,
           double x, double y, Align align, double tracking = 0.0);

// A recessed, dark field with an inner shadow: readout and value wells.
void Well(cairo_t* cr, double x, double y, double w, double h, double r);

// A raised key cap; pressed draws it pushed in.
void KeyCap(cairo_t* cr, double x, double y, double w, double h, bool pressed);

// A horizontal LED bar centred at (cx, cy), lit or dark.
void LedBar(cairo_t* cr, double cx, double cy, double w, bool lit, Rgb litColour);

}  // namespace q3res
