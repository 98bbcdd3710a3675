#include "plugin/GainMatch.h"

#include <cmath>

#include "dsp/LevelConstants.h"
#include "dsp/SignalPath.h"

namespace {

// 20 / ln 10: dB of an amplitude through the natural logarithm.
constexpr double kAmplitudeToDbFactor = 8.685889638065037;

double RmsLevelDb(double power) {
  double amplitude = std::sqrt(power);
  if (amplitude > kSilentAmplitude) return kAmplitudeToDbFactor * std::log(amplitude);
  return kLoudnessFloorDb;
}

}  // namespace

double RoundToTenth(double level) { return std::floor(level * 10.0 + 0.5) / 10.0; }

bool MatchLevel(int32_t measureMode, const MatchReadings& readings, double* level) {
  double measured = 0.0;
  double gate = kLoudnessFloorDb;
  switch (measureMode) {
    case kModeEbuIL:
      if (!readings.integratedValid) return false;
      measured = readings.integratedLoudness;
      gate = kAbsoluteGateLufs;
      break;
    case kModeEbuSLMax:
      if (!readings.shortTermValid) return false;
      measured = PowerToLufs(readings.shortTermMaxPower);
      break;
    case kModeRmsIL: measured = RmsLevelDb(readings.rmsMeanPower); break;
    case kModeRmsSLMax: measured = RmsLevelDb(readings.rmsMaxBlockPower); break;
    case kModeDialog:
      if (!readings.speechValid) return false;
      measured = PowerToLufs(readings.speechPower);
      gate = kAbsoluteGateLufs;
      break;
    default: return false;
  }
  double rounded = RoundToTenth(measured);
  if (!(rounded > gate)) return false;  // also refuses NaN
  *level = rounded;
  return true;
}

bool ComputeMatchGain(int32_t measureMode, const MatchReadings& readings, double targetLevel,
                      double currentMatchGain, int32_t matchMode, double* newGain) {
  double level = 0.0;
  if (!MatchLevel(measureMode, readings, &level)) return false;
  double gainInMeasurement = matchMode == 0 ? currentMatchGain : 0.0;
  *newGain = targetLevel - (level - gainInMeasurement);
  return true;
}
