/*
 * Draws the editor's pictures with cairo and saves them as PNG strips, one file per scale.
 * WriteBitmaps walks the bitmap table and WriteOne stacks the frames of one entry on a surface,
 * calling DrawBitmapFrame for each; that function picks the drawing by the entry's name. The
 * drawings work in 1x units with the frame's top left corner at the origin, while WriteOne's
 * transform supplies scale and frame offset. Wells, unit labels and mode texts are placed relative
 * to the text boxes in the header, so moving a box moves what belongs to it.
 */
#include "Bitmaps.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dsp/MeasureModes.h"

namespace q3res {
namespace {

// Fixed places of the panel's furniture (1x editor pixels).
constexpr double kHeaderHeight = 42;
// The two cards mirror each other about x = 312: 10 and 614 lie equally far from it, and so do 224
// and 400.
constexpr Rect kSourceCard = {10, 112, 224, 440};
constexpr Rect kTargetCard = {400, 112, 614, 440};
constexpr double kWellPadLeft = 27;  // well edge to readout text box
constexpr double kWellPadTop = 5;
constexpr double kUnitGap = 5;        // readout text box to unit label
constexpr double kWellUnitRoom = 40;  // readout text box right edge to well right edge
constexpr double kUnitSize = 13;
constexpr double kRowLabelRise = 8;  // well top to the row label's baseline
constexpr Rect kPresetField = {248, 7, 474, 33};
constexpr Rect kMatchGainWell = {112, 69, 182, 90};
constexpr double kStripLabelBaseline = 63;
constexpr double kFooterLine = 452;

// Grows a readout's text box to its well, with more room on the right for the unit label. The
// source loudness box {47, 193, 174, 254} gives {20, 188, 214, 259}, which leaves 10 pixels to the
// card's edge on both sides.
Rect WellAround(const Rect& text) {
  return {text.mL - kWellPadLeft, text.mT - kWellPadTop, text.mR + kWellUnitRoom,
          text.mB + kWellPadTop};
}

// Baseline of text centred vertically in a box the way the editor centres its readouts (the
// middle between the ascender and descender lines).
double MiddleBaseline(cairo_t* cr, const Rect& box) {
  // Measures the font selected at the time of the call, so face and size must be set first. With
  // an ascent of 30 and a descent of 10, a box from 193 to 254 gives 223.5 + 10 = 233.5.
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  return (box.mT + box.mB) / 2 + (fe.ascent - fe.descent) / 2;
}

// Baseline of a unit label that sits on the readout's baseline.
double ReadoutBaseline(cairo_t* cr, const Fonts& fonts, const Rect& readout) {
  // The readout's bold 40 is selected just for the measurement; save and restore hand the caller's
  // own font selection back. A unit label is smaller, so measuring with its own font would put it
  // on a different baseline.
  cairo_save(cr);
  SelectFont(cr, fonts.mBold, 40);
  double y = MiddleBaseline(cr, readout);
  cairo_restore(cr);
  return y;
}

// Baseline that centres capitals of the selected font in the box.
double CapsBaseline(cairo_t* cr, double top, double height) {
  // The measured height of "H" stands for the capitals, without room for descenders. In a box of
  // height 20 at top 0, capitals 8 high get the baseline 6 + 8 = 14.
  cairo_text_extents_t e;
  cairo_text_extents(cr, "H", &e);
  return top + (height - e.height) / 2 + e.height;
}

// Painted from back to front: a shadow one pixel lower, the body, its edge, then a faint highlight
// below the top edge. The half-pixel offsets centre the one-pixel lines on a pixel row at 1x, as a
// line on a whole coordinate would smear over two rows. The highlight stops 6 pixels short of the
// sides, the corner radius.
void Card(cairo_t* cr, const Rect& r) {
  double w = r.mR - r.mL, h = r.mB - r.mT;
  RoundedRect(cr, r.mL, r.mT + 1, w, h, 6);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_fill(cr);
  RoundedRect(cr, r.mL + 0.5, r.mT + 0.5, w - 1, h - 1, 6);
  VerticalGradient(cr, r.mT, r.mB, colour::kCardTop, colour::kCardBottom);
  cairo_fill_preserve(cr);
  SetColour(cr, colour::kCardEdge);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_move_to(cr, r.mL + 6, r.mT + 1.5);
  cairo_line_to(cr, r.mR - 6, r.mT + 1.5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.05);
  cairo_stroke(cr);
}

// With a head, the shaft ends 4 pixels before the tip while the head's base lies 6 before it, so
// the two overlap and the shaft does not blunt the point. The head spans y - 3 to y + 4, which is
// symmetric about the shaft at y + 0.5.
void Arrow(cairo_t* cr, double x0, double x1, double y, bool head) {
  cairo_set_line_width(cr, 1);
  SetColour(cr, colour::kFlow);
  cairo_move_to(cr, x0, y + 0.5);
  cairo_line_to(cr, x1 - (head ? 4 : 0), y + 0.5);
  cairo_stroke(cr);
  if (head) {
    cairo_move_to(cr, x1, y + 0.5);
    cairo_line_to(cr, x1 - 6, y - 3);
    cairo_line_to(cr, x1 - 6, y + 4);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

// Paints the parts that do not change with a parameter, so the order of calls is the stacking
// order: panel, light, header, strip, cards, arrows, footer. Loudness units are left out because
// they depend on the measurement mode and come from the overlays.
void DrawBackground(cairo_t* cr, const Fonts& f) {
  using namespace colour;
  VerticalGradient(cr, 0, kEditorHeight, kPanelTop, kPanelBottom);
  cairo_paint(cr);
  // Soft light from above the middle, so the panel does not look flat.
  cairo_pattern_t* light = cairo_pattern_create_radial(312, 40, 20, 312, 40, 460);
  cairo_pattern_add_color_stop_rgba(light, 0, 1, 1, 1, 0.045);
  cairo_pattern_add_color_stop_rgba(light, 1, 1, 1, 1, 0.0);
  cairo_set_source(cr, light);
  cairo_paint(cr);
  // The context holds its own reference to the pattern set as its source, so this releases just
  // the one made here.
  cairo_pattern_destroy(light);

  // Header: name, preset field, maker.
  cairo_rectangle(cr, 0, 0, kEditorWidth, kHeaderHeight);
  SetColour(cr, kHeader);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1);
  // A dark line on row 42 and a faint light one on row 43 give the header an engraved lower edge.
  cairo_move_to(cr, 0, kHeaderHeight + 0.5);
  cairo_line_to(cr, kEditorWidth, kHeaderHeight + 0.5);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
  cairo_stroke(cr);
  cairo_move_to(cr, 0, kHeaderHeight + 1.5);
  cairo_line_to(cr, kEditorWidth, kHeaderHeight + 1.5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.05);
  cairo_stroke(cr);

  SelectFont(cr, f.mBold, 17);
  // The width has to be measured with the font and tracking the name is drawn with, because the
  // amber "3" is placed 2.5 pixels behind it.
  double nameWidth = TextWidth(cr, "QUELVARIN", 1.6);
  SetColour(cr, kHeading);
  DrawText(cr, "QUELVARIN", 14, 28, Align::kLeft, 1.6);
  SetColour(cr, kAmber);
  DrawText(cr, "3", 14 + nameWidth + 2.5, 28, Align::kLeft);

  // The field also carries the two arrow bitmaps, which the table puts at 426 and 450 with a width
  // of 24, so the second ends at the field's right edge, 474. The caret from 413 to 421 fits
  // between the name's box, which ends at 408, and the first arrow.
  const Rect& p = kPresetField;
  Well(cr, p.mL, p.mT, p.mR - p.mL, p.mB - p.mT, 4);
  // Drop-down caret between the name and the arrows.
  SetColour(cr, kLabel);
  cairo_move_to(cr, 413, 18);
  cairo_line_to(cr, 421, 18);
  cairo_line_to(cr, 417, 22.5);
  cairo_close_path(cr);
  cairo_fill(cr);
  Label(cr, f.mRegular, 11, kDimLabel, "KELMORVAST", 611, 25, Align::kRight, 2.2);

  // Analyser strip: measurement mode, match gain, match mode.
  Label(cr, f.mRegular, 11.5, kLabel, "MEASUREMENT", 12, kStripLabelBaseline, Align::kLeft, 1.0);
  // The strip's labels start one pixel right of what they name: 12, 113 and 200 against the mode
  // menu at 11, the gain well at 112 and the toggle at 199.
  Label(cr, f.mRegular, 11.5, kLabel, "MATCH GAIN", 113, kStripLabelBaseline, Align::kLeft, 1.0);
  Label(cr, f.mRegular, 11.5, kLabel, "MATCH MODE", 200, kStripLabelBaseline, Align::kLeft, 1.0);
  const Rect& g = kMatchGainWell;
  Well(cr, g.mL, g.mT, g.mR - g.mL, g.mB - g.mT, 3);
  SelectFont(cr, f.mBold, 14);
  // Taken while bold 14 is selected, the size the preview uses for the gain value; the unit label
  // after it uses a smaller font but must share this baseline.
  double gainBaseline = MiddleBaseline(cr, kMatchGainText);
  Label(cr, f.mRegular, 11, kUnit, "LU", kMatchGainText.mR + 5, gainBaseline, Align::kLeft);

  // The two cards, source and target, with their wells and flow between them.
  for (int side = 0; side < 2; ++side) {
    const Rect& card = side == 0 ? kSourceCard : kTargetCard;
    const Rect& loud = side == 0 ? kSourceLoudnessText : kTargetLevelText;
    const Rect& peak = side == 0 ? kSourceTruePeakText : kCeilingText;
    Card(cr, card);
    // Both wells derive from the text boxes, and the captions and rule below take their left and
    // right ends from the loudness well. This works for the peak row too because both boxes of a
    // card have the same horizontal range.
    Rect lw = WellAround(loud), pw = WellAround(peak);
    double left = lw.mL, right = lw.mR;
    Label(cr, f.mBold, 13, kHeading, side == 0 ? "SOURCE" : "TARGET", left, card.mT + 25,
          Align::kLeft, 2.4);
    Label(cr, f.mRegular, 11, kDimLabel, side == 0 ? "measured output" : "normalise to", right,
          card.mT + 25, Align::kRight);
    cairo_move_to(cr, left, card.mT + 35.5);
    cairo_line_to(cr, right, card.mT + 35.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.07);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    Label(cr, f.mRegular, 13, kLabel, "LOUDNESS", left, lw.mT - kRowLabelRise, Align::kLeft, 1.4);
    Label(cr, f.mRegular, 13, kLabel, "TRUE PEAK", left, pw.mT - kRowLabelRise, Align::kLeft, 1.4);
    Label(cr, f.mRegular, 11, kDimLabel, side == 0 ? "maximum" : "ceiling", right,
          pw.mT - kRowLabelRise, Align::kRight);
    if (side == 1)
      Label(cr, f.mRegular, 11, kDimLabel, "target level", right, lw.mT - kRowLabelRise,
            Align::kRight);
    Well(cr, lw.mL, lw.mT, lw.mR - lw.mL, lw.mB - lw.mT, 5);
    Well(cr, pw.mL, pw.mT, pw.mR - pw.mL, pw.mB - pw.mT, 5);
    // True peak has the same unit in every mode, so it belongs in the background, on the baseline
    // of the large number beside it.
    double peakBaseline = ReadoutBaseline(cr, f, peak);
    Label(cr, f.mRegular, kUnitSize, kUnit, "dBTP", peak.mR + kUnitGap, peakBaseline, Align::kLeft);
  }
  // Loudness flows from source to target through the match; true peak through the limiter.
  double loudY = std::floor((kSourceLoudnessText.mT + kSourceLoudnessText.mB) / 2);
  // The floor keeps the line on one pixel row once Arrow adds its half pixel: 382.5 becomes 382,
  // plus 16 is 398. That runs through the limiter button, which covers 381 to 417.
  double peakY = std::floor((kSourceTruePeakText.mT + kSourceTruePeakText.mB) / 2) + 16;
  Arrow(cr, kSourceCard.mR + 6, kTargetCard.mL - 6, loudY, true);
  // The peak line is drawn in two pieces that stop at 282 and resume at 342, the left and right
  // edges of the limiter button, so the button appears to sit in the flow.
  Arrow(cr, kSourceCard.mR + 6, 282, peakY, false);
  Arrow(cr, 342, kTargetCard.mL - 6, peakY, true);

  // Footer with the value gestures, which the value texts do not show by themselves.
  cairo_move_to(cr, 11, kFooterLine + 0.5);
  cairo_line_to(cr, 613, kFooterLine + 0.5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
  cairo_stroke(cr);
  // C2 B7 is the UTF-8 form of the middle dot. The space behind it also ends the hex escape, which
  // would otherwise take in a following hex digit.
  Label(cr, f.mRegular, 11, kDimLabel,
        "Values: drag or scroll to change  \xC2\xB7  Shift fine  \xC2\xB7  double-click to type  "
        "\xC2\xB7  Ctrl-click for default",
        312, 476, Align::kCenter, 0.2);
}

// What each mode label overlay says, and where; the texts come from the measurement modes'
// table.
struct OverlayText {
  // FindOverlay sets one member and leaves the other null, so a single overlay draws either the
  // mode line or the units. A mode's full labelling therefore takes two bitmaps on top of each
  // other.
  const char* mModeText;  // above the source loudness readout, or null
  const char* mUnit;      // beside the source loudness and target level, or null
};

// Every label the measurement modes' table names is a bitmap the generator draws.
constexpr bool IsBitmap(const char* name) {
  // Comparing through string_view works at compile time, which the static_assert below needs;
  // strcmp is not constexpr in standard C++.
  for (const BitmapSpec& spec : kBitmaps)
    if (std::string_view(spec.mName) == name) return true;
  return false;
}
constexpr bool EveryModeLabelIsBitmap() {
  for (int32_t slot = 0; slot < kNumModeLabels; ++slot)
    if (!IsBitmap(ModeLabelName(slot))) return false;
  return true;
}
// Stops the build when a label in the modes' table has no entry in kBitmaps. The opposite case
// shows at run time: a label bitmap that no mode or group names is not found by FindOverlay, and
// DrawBitmapFrame reports it.
static_assert(EveryModeLabelIsBitmap(), "a mode label without a bitmap in kBitmaps");

// The overlay text of a mode label bitmap; false when the name is no mode label.
bool FindOverlay(const BitmapSpec& spec, OverlayText* overlay) {
  // Mode labels are tried first, then the absolute and relative label of each group. Without a
  // match, *overlay stays as it was, so callers may read it only after true.
  for (const MeasureMode& mode : kMeasureModes)
    if (std::strcmp(spec.mName, mode.mLabel) == 0) {
      *overlay = {mode.mLabelText, nullptr};
      return true;
    }
  for (const ModeGroup& group : kModeGroups) {
    if (std::strcmp(spec.mName, group.mAbsoluteLabel) == 0) {
      *overlay = {nullptr, group.mAbsoluteUnit};
      return true;
    }
    if (std::strcmp(spec.mName, group.mRelativeLabel) == 0) {
      *overlay = {nullptr, group.mRelativeUnit};
      return true;
    }
  }
  return false;
}

void DrawOverlay(cairo_t* cr, const OverlayText& o, const Fonts& f) {
  if (o.mModeText) {
    // Under the source loudness: what the number measures.
    Rect w = WellAround(kSourceLoudnessText);
    Label(cr, f.mRegular, 11.5, colour::kAmberDim, o.mModeText, w.mL + 1, w.mB + 18, Align::kLeft,
          0.6);
  }
  if (o.mUnit) {
    // One baseline serves both units because the source loudness and target level boxes share the
    // vertical range 193 to 254. If one of them moves, the target needs a baseline of its own.
    double y = ReadoutBaseline(cr, f, kSourceLoudnessText);
    Label(cr, f.mRegular, kUnitSize, colour::kUnit, o.mUnit, kSourceLoudnessText.mR + kUnitGap, y,
          Align::kLeft);
    Label(cr, f.mRegular, kUnitSize, colour::kUnit, o.mUnit, kTargetLevelText.mR + kUnitGap, y,
          Align::kLeft);
  }
}

// A key with an LED bar above its caption: the switches.
void SwitchKey(cairo_t* cr, const Fonts& f, double w, double h, const char* caption, bool on,
               Rgb led) {
  // The cap looks the same in both states, since a switch stays put; just the LED and the
  // caption's colour tell on from off.
  KeyCap(cr, 0, 0, w, h, false);
  LedBar(cr, w / 2, 9.5, 22, on, led);
  Label(cr, f.mBold, 11, on ? colour::kCaptionLit : colour::kCaption, caption, w / 2, 27,
        Align::kCenter, 0.6);
}

void ResetKey(cairo_t* cr, const Fonts& f, double w, double h, bool pressed) {
  // Pressed, the top edge drops one pixel and the height shrinks by one, so the bottom edge stays
  // where it was. Icon and caption follow through dy.
  KeyCap(cr, 0, pressed ? 1 : 0, w, h - (pressed ? 1 : 0), pressed);
  double dy = pressed ? 1 : 0;
  Rgb c = pressed ? colour::kAmber : colour::kCaption;
  // Circular arrow: a restart.
  SetColour(cr, c);
  cairo_set_line_width(cr, 1.4);
  // The arc runs clockwise on screen, as y points down, from 45 to 333 degrees. That leaves a gap
  // of 72 degrees on the right for the arrow head.
  cairo_arc(cr, w / 2, 10 + dy, 3.6, 0.25 * M_PI, 1.85 * M_PI);
  cairo_stroke(cr);
  // The arc's end point, where the head is attached: for a key 66 wide and not pressed, about
  // (36.2, 8.4). It has to use the same centre, radius and end angle as the arc above.
  double ax = w / 2 + 3.6 * std::cos(1.85 * M_PI), ay = 10 + dy + 3.6 * std::sin(1.85 * M_PI);
  cairo_move_to(cr, ax + 2.6, ay - 0.6);
  cairo_line_to(cr, ax - 0.4, ay - 2.8);
  cairo_line_to(cr, ax - 0.2, ay + 1.4);
  cairo_close_path(cr);
  cairo_fill(cr);
  Label(cr, f.mBold, 11, pressed ? colour::kAmber : colour::kCaption, "RESET", w / 2, 27 + dy,
        Align::kCenter, 0.6);
}

void MatchKey(cairo_t* cr, const Fonts& f, double w, double h, bool pressed) {
  const double r = 5;
  // Released, the key has a shadow and its body ends a pixel higher; pressed, the body moves down
  // a pixel and the shadow goes. Each branch leaves its body path and gradient behind for the
  // shared fill and stroke below.
  if (!pressed) {
    RoundedRect(cr, 0.5, 1.5, w - 1, h - 1, r);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_fill(cr);
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 2, r);
    VerticalGradient(cr, 0, h, colour::kKeyTop, colour::kKeyBottom);
  } else {
    RoundedRect(cr, 0.5, 1.5, w - 1, h - 2, r);
    VerticalGradient(cr, 0, h, Rgb8(250, 200, 70), Rgb8(222, 164, 30));
  }
  cairo_fill_preserve(cr);
  SetColour(cr, colour::kAmber, pressed ? 1.0 : 0.75);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  double dy = pressed ? 1 : 0;
  Rgb text = pressed ? Rgb8(36, 28, 12) : colour::kAmber;
  SelectFont(cr, f.mBold, 11);
  double tw = TextWidth(cr, "MATCH", 1.2);
  double arrowW = 9, gap = 6;
  // Centres word, gap and arrow as one group. With a word 45 wide on a key of 96 the group is 60
  // wide and starts at 18.
  double x0 = (w - (tw + gap + arrowW)) / 2;
  double baseline = CapsBaseline(cr, 0, h - 1) + dy;
  SetColour(cr, text);
  DrawText(cr, "MATCH", x0, baseline, Align::kLeft, 1.2);
  // Arrow towards the target side.
  double ax = x0 + tw + gap, ay = baseline - 4;
  cairo_set_line_width(cr, 1.6);
  cairo_move_to(cr, ax, ay);
  cairo_line_to(cr, ax + arrowW - 2, ay);
  cairo_stroke(cr);
  cairo_move_to(cr, ax + arrowW, ay);
  cairo_line_to(cr, ax + arrowW - 4.5, ay - 3.5);
  cairo_line_to(cr, ax + arrowW - 4.5, ay + 3.5);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// The mode is the frame number and indexes the names directly, so their order must follow the
// measurement modes. A sixth frame in the bitmap table would need a sixth name here.
void ModeMenu(cairo_t* cr, const Fonts& f, double w, double h, int mode) {
  static const char* const kModeNames[] = {"EBU IL", "EBU SL Max", "RMS IL", "RMS SL Max",
                                           "Dialog"};
  KeyCap(cr, 0, 0, w, h, false);
  SelectFont(cr, f.mRegular, 12.5);
  SetColour(cr, Rgb8(230, 232, 236));
  DrawText(cr, kModeNames[mode], 8, CapsBaseline(cr, 0, h - 1), Align::kLeft);
  SetColour(cr, colour::kAmber);
  cairo_move_to(cr, w - 15, 8.5);
  cairo_line_to(cr, w - 7, 8.5);
  cairo_line_to(cr, w - 11, 13);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void MatchModeToggle(cairo_t* cr, const Fonts& f, double w, double h, bool absolute) {
  Well(cr, 0, 0, w, h, 4);
  double half = w / 2;
  double activeX = absolute ? half : 0;
  // The raised half marks the active choice and keeps one pixel of the well visible at the outer
  // edge. At a width of 80, REL covers 1 to 40 and ABS 41 to 79.
  KeyCap(cr, activeX + 1, 1, half - 1 + (absolute ? -1 : 0), h - 2, false);
  SelectFont(cr, f.mBold, 10);
  double baseline = CapsBaseline(cr, 0, h - 1);
  SetColour(cr, absolute ? colour::kDimLabel : colour::kAmber);
  DrawText(cr, "REL", half / 2 + 0.5, baseline, Align::kCenter, 0.8);
  SetColour(cr, absolute ? colour::kAmber : colour::kDimLabel);
  DrawText(cr, "ABS", half + half / 2 - 0.5, baseline, Align::kCenter, 0.8);
}

void PluginMenuIcon(cairo_t* cr, double w, double h, bool hover) {
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
  SetColour(cr, hover ? Rgb8(46, 48, 54) : Rgb8(28, 30, 34));
  cairo_fill_preserve(cr);
  SetColour(cr, hover ? Rgb8(84, 88, 96) : Rgb8(52, 55, 61));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  SetColour(cr, hover ? colour::kAmber : Rgb8(170, 175, 182));
  cairo_set_line_width(cr, 1.6);
  // The cap style stays set in the context; WriteOne's save and restore around each frame keep it
  // from reaching the next one.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < 3; ++i) {
    double y = 8 + i * 4;
    cairo_move_to(cr, 7, y);
    cairo_line_to(cr, w - 7, y);
  }
  cairo_stroke(cr);
}

void PresetArrow(cairo_t* cr, double w, double h, bool next, bool hover) {
  // Sits on the preset field's well, which the background draws.
  cairo_move_to(cr, 0.5, 5);
  cairo_line_to(cr, 0.5, h - 5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  if (hover) {
    RoundedRect(cr, 2.5, 3.5, w - 5, h - 7, 3);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
    cairo_fill(cr);
  }
  SetColour(cr, hover ? colour::kAmber : Rgb8(150, 155, 162));
  cairo_set_line_width(cr, 1.8);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  double cx = w / 2 + 0.5, cy = h / 2;
  double d = next ? 1 : -1;
  // The factor d mirrors the chevron about cx. At a width of 24, "next" runs from x 10.5 to its
  // point at 15, and "previous" from 14.5 to 10.
  cairo_move_to(cr, cx - 2 * d, cy - 4.5);
  cairo_line_to(cr, cx + 2.5 * d, cy);
  cairo_line_to(cr, cx - 2 * d, cy + 4.5);
  cairo_stroke(cr);
}

void UpdateDot(cairo_t* cr, double w, double h, bool available) {
  double cx = w / 2, cy = h / 2;
  if (available) {
    // The glow fades to nothing at radius 6, half the bitmap's width of 12, so the frame's sides
    // do not cut it visibly. The lit dot and its small highlight go on top.
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 2, cx, cy, 6);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1.0, 0.70, 0.17, 0.6);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1.0, 0.70, 0.17, 0.0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, cx, cy, 6, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    SetColour(cr, colour::kLedAmber);
    cairo_arc(cr, cx, cy, 3.5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 0.9, 0.7);
    cairo_arc(cr, cx - 1, cy - 1, 1.2, 0, 2 * M_PI);
    cairo_fill(cr);
  } else {
    SetColour(cr, Rgb8(66, 70, 77));
    cairo_arc(cr, cx, cy, 2.5, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

void ResizeGrip(cairo_t* cr, double w, double h, bool hover) {
  SetColour(cr, hover ? colour::kAmber : Rgb8(88, 92, 100));
  cairo_set_line_width(cr, 1.3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int k = 1; k <= 3; ++k) {
    // Three parallel diagonals, 4 pixels further from the corner each time. In the 18 pixel square
    // the shortest joins (15, 11) and (11, 15), the longest (15, 3) and (3, 15).
    double d = 4.0 * k;
    cairo_move_to(cr, w - 3, h - 3 - d);
    cairo_line_to(cr, w - 3 - d, h - 3);
  }
  cairo_stroke(cr);
}

bool Is(const BitmapSpec& spec, const char* name) { return std::strcmp(spec.mName, name) == 0; }

bool WriteOne(const std::string& folder, const BitmapSpec& spec, int scale, const Fonts& fonts) {
  // The strip's size in real pixels: the mode menu at 2x is 192 wide and 21 * 5 * 2 = 210 high.
  int w = spec.mWidth * scale, h = spec.mHeight * spec.mFrames * scale;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  for (int frame = 0; frame < spec.mFrames; ++frame) {
    cairo_save(cr);
    // Scaling comes before translating, so the offset counts in 1x units: frame 3 of the mode menu
    // moves by 63 units, which is 126 pixels at 2x.
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, 0, frame * spec.mHeight);
    // The clip keeps a frame from painting into its neighbour. The released match key needs it, as
    // its shadow reaches half a pixel below the frame.
    cairo_rectangle(cr, 0, 0, spec.mWidth, spec.mHeight);
    cairo_clip(cr);
    bool drawn = DrawBitmapFrame(cr, spec, frame, fonts);
    cairo_restore(cr);
    if (!drawn) {
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
      return false;
    }
  }
  std::string path = folder + "/" + spec.mName + (scale == 1 ? ".png" : "@2x.png");
  // Cairo keeps the first error in the context and ignores later drawing, so one query after the
  // last frame covers the whole strip. It must come before the context is destroyed.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
    return false;
  }
  return true;
}

}  // namespace

// Tries the names in turn, with the overlays looked up in the modes' table instead of by fixed
// names. Most entries have two states, told apart by whether the frame is 1; the mode menu takes
// the frame number itself, and background and overlays ignore it.
bool DrawBitmapFrame(cairo_t* cr, const BitmapSpec& spec, int frame, const Fonts& f) {
  double w = spec.mWidth, h = spec.mHeight;
  bool second = frame == 1;
  if (Is(spec, "background")) {
    DrawBackground(cr, f);
    return true;
  }
  OverlayText overlay;
  if (FindOverlay(spec, &overlay)) {
    DrawOverlay(cr, overlay, f);
    return true;
  }
  if (Is(spec, "targetmode")) {
    ModeMenu(cr, f, w, h, frame);
    return true;
  }
  if (Is(spec, "sync")) {
    SwitchKey(cr, f, w, h, "SYNC", second, colour::kLedAmber);
    return true;
  }
  if (Is(spec, "mono")) {
    SwitchKey(cr, f, w, h, "MONO", second, colour::kLedAmber);
    return true;
  }
  if (Is(spec, "limit")) {
    SwitchKey(cr, f, w, h, "LIMITER", second, colour::kLedAmber);
    return true;
  }
  if (Is(spec, "bypass")) {
    SwitchKey(cr, f, w, h, "BYPASS", second, colour::kLedRed);
    return true;
  }
  if (Is(spec, "matchmode")) {
    MatchModeToggle(cr, f, w, h, second);
    return true;
  }
  if (Is(spec, "matchtarget")) {
    MatchKey(cr, f, w, h, second);
    return true;
  }
  if (Is(spec, "reset")) {
    ResetKey(cr, f, w, h, second);
    return true;
  }
  if (Is(spec, "button_previous")) {
    PresetArrow(cr, w, h, false, second);
    return true;
  }
  if (Is(spec, "button_next")) {
    PresetArrow(cr, w, h, true, second);
    return true;
  }
  if (Is(spec, "pluginmenu")) {
    PluginMenuIcon(cr, w, h, second);
    return true;
  }
  if (Is(spec, "iconupdateavailable")) {
    UpdateDot(cr, w, h, second);
    return true;
  }
  if (Is(spec, "button_resize")) {
    ResizeGrip(cr, w, h, second);
    return true;
  }
  // Reached by a table entry without a drawing. The false passes through WriteOne, which then
  // writes no file, and ends WriteBitmaps.
  std::fprintf(stderr, "no drawing for bitmap %s\n", spec.mName);
  return false;
}

// Stops at the first failure, so files written before it stay in the folder.
bool WriteBitmaps(const std::string& folder, const Fonts& fonts) {
  for (const BitmapSpec& spec : kBitmaps)
    for (int scale : {1, 2})
      if (!WriteOne(folder, spec, scale, fonts)) return false;
  return true;
}

}  // namespace q3res
