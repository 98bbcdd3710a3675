#pragma once

#include <cmath>

// Floor of every level conversion, dB.
inline constexpr double kLoudnessFloorDb = -144.0;
// Integrated loudness before any block reached the gate, LUFS.
inline constexpr double kNoLoudness = -141.0;
// Absolute gate of the integrated loudness (BS.1770-4), LUFS.
inline constexpr double kAbsoluteGateLufs = -70.0;
// Powers at or below this count as silent (-144 dB).
inline constexpr double kSilentPower = 4.667e-15;
// Amplitudes at or below this count as silent (-144 dB).
inline constexpr double kSilentAmplitude = 6.309e-8;
// 10 / ln 10 as the level conversions use it.
inline constexpr double kPowerToDbFactor = 4.342944819;
// 20 / ln 10: dB of an amplitude through the natural logarithm.
inline constexpr double kAmplitudeToDbFactor = 8.685889638065037;
// ln(10) / 20: exp(kDbToGainFactor * dB) is the linear gain of dB.
inline constexpr double kDbToGainFactor = 0.11512925464970228;

// BS.1770 level of a K-weighted mean square, floored at kLoudnessFloorDb.
inline double PowerToLufs(double power)
{
  if (std::fabs(power) > kSilentPower)
    return kPowerToDbFactor * std::log(power) - 0.691;
  return kLoudnessFloorDb;
}

// Linear gain of a dB value; 0 at or below the floor.
inline double DbToGain(double db)
{
  if (db <= kLoudnessFloorDb)
    return 0.0;
  return std::exp(kDbToGainFactor * db);
}

// 20 log10 |amplitude|, floored at kLoudnessFloorDb when |amplitude| is not above
// kSilentAmplitude (a NaN amplitude included).
inline double AmplitudeToDb(double amplitude)
{
  const double magnitude = std::fabs(amplitude);
  if (magnitude > kSilentAmplitude)
    return kAmplitudeToDbFactor * std::log(magnitude);
  return kLoudnessFloorDb;
}

// Level in dB of an unweighted mean square: 20 log10 of its root, floored like AmplitudeToDb.
// A negative power has no root and reads the floor.
inline double PowerToDb(double power) { return AmplitudeToDb(std::sqrt(power)); }

// A level rounded to 0.1 as the readouts show it and the gain match takes it: halves go up,
// also below zero (-23.45 gives -23.4).
inline double RoundToTenth(double level) { return std::floor(level * 10.0 + 0.5) / 10.0; }
