#pragma once
// The source readouts' texts and colours, from levels in dB.

#include "platform/igraphics/IGraphicsStructs.h"

// The readout colour for a distance d from the target: the target values' amber at 0, fading
// to grey at 1 LU (or dB) and beyond.
iplug::igraphics::IColor ReadoutColor(double difference);

// "0.0", "+x.x" above 0, "x.x" below 0, or "-inf " when the level is not above floorDb (a NaN
// level included). text needs room for 32 characters.
void FormatReadout(double level, double floorDb, char* text, int textSize);
