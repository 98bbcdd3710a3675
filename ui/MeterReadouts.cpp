// The source readouts' texts and colours.

#include "ui/MeterReadouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using iplug::igraphics::IColor;

IColor ReadoutColor(double difference) {
  // Unclamped, a distance of 3 would make t -2 and blue 446, beyond a channel's 255.
  const double c = std::clamp(difference, -1.0, 1.0);
  // A NaN distance counts as far from the target.
  const double t = std::isnan(c) ? 0.0 : 1.0 - std::fabs(c);
  // At a distance of 0.5, the casts cut 212, 184.5 and 113.5 to 212, 184 and 113.
  return IColor(255, static_cast<int>(180.0 + 64.0 * t), static_cast<int>(180.0 + 9.0 * t),
                static_cast<int>(180.0 - 133.0 * t));
}

void FormatReadout(double level, double floorDb, char* text, int textSize) {
  // The equality test further down also takes negative zero, which the last format would print as
  // "-0.0".
  if (!(level > floorDb))
    std::snprintf(text, static_cast<size_t>(textSize), "-inf ");
  else if (level == 0.0)
    std::snprintf(text, static_cast<size_t>(textSize), "0.0");
  else if (level > 0.0)
    std::snprintf(text, static_cast<size_t>(textSize), "+%.1lf", level);
  else
    std::snprintf(text, static_cast<size_t>(textSize), "%.1lf", level);
}
