// The editor's bitmaps, drawn with cairo at any resource scale.
#pragma once

#include <string>

#include "BitmapTable.h"
#include "Painter.h"

namespace q3res {

struct Rect {
  double mL;
  double mT;
  double mR;
  double mB;
};

// Areas where the editor draws live text (fixed by the editor's layout), so that the pictures
// leave room for it.
inline constexpr Rect kSourceLoudnessText = {47, 193, 174, 254};
inline constexpr Rect kSourceTruePeakText = {47, 352, 174, 413};
inline constexpr Rect kTargetLevelText = {437, 193, 564, 254};
inline constexpr Rect kCeilingText = {437, 352, 564, 413};
inline constexpr Rect kMatchGainText = {116, 69, 159, 90};
inline constexpr Rect kPresetNameText = {252, 7, 408, 33};

// Draws frame `frame` (0-based) of the bitmap into the 1x box (0, 0, mWidth, mHeight); false
// for a bitmap it has no drawing for.
bool DrawBitmapFrame(cairo_t* cr, const BitmapSpec& spec, int frame, const Fonts& fonts);

// Writes every bitmap of the table at 1x and 2x into the folder; false on a write failure.
bool WriteBitmaps(const std::string& folder, const Fonts& fonts);

}  // namespace q3res
