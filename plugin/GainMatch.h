#pragma once
// The gain that moves the measured level of the current measurement mode to the target.

#include <cstdint>

#include "dsp/MeasureModes.h"

// The measured level of the mode, rounded to 0.1, when the mode has a valid measurement above
// its gate (-70 LUFS for the gated modes, -144 dB for the others); false otherwise, also for an
// unknown mode or a NaN level.
bool MatchLevel(int32_t measureMode, const MeterReadings& readings, double* level);

// The new "Match Gain" (LU, not limited to the parameter's range): target - (level - g), with g
// the current match gain in relative mode (matchMode 0, the measurement already contains it)
// and 0 in absolute mode. False when MatchLevel finds nothing to match.
bool ComputeMatchGain(int32_t measureMode, const MeterReadings& readings, double targetLevel,
                      double currentMatchGain, int32_t matchMode, double* newGain);
