/*
 * Computes the gain that brings a rounded meter reading to the target; without a usable reading
 * both functions return false and leave their output untouched.
 */
#include "plugin/GainMatch.h"

#include "dsp/LevelConstants.h"

bool MatchLevel(int32_t measureMode, const MeterReadings& readings, double* level) {
  const MeasureMode* mode = FindMeasureMode(measureMode);
  if (!mode || !ModeHasValue(*mode, readings)) return false;
  const double rounded = RoundToTenth(ModeLevel(*mode, readings));
  if (!(rounded > mode->mFloorDb)) return false;  // also refuses NaN
  *level = rounded;
  return true;
}

bool ComputeMatchGain(int32_t measureMode, const MeterReadings& readings, double targetLevel,
                      double currentMatchGain, int32_t matchMode, double* newGain) {
  double level = 0.0;
  if (!MatchLevel(measureMode, readings, &level)) return false;
  // For target -23, level -20 and current gain 2, mode 0 gives -1; other modes give -3.
  double gainInMeasurement = matchMode == 0 ? currentMatchGain : 0.0;
  *newGain = targetLevel - (level - gainInMeasurement);
  return true;
}
