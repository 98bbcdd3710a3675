/*
 * Runs a stereo signal through libebur128 and returns its integrated loudness and true peak, for
 * comparison with another meter's readings.
 */
#pragma once

// libebur128 as an independent reference meter for the tests.

#include <ebur128.h>

#include <vector>

namespace q3test
{

struct EbuReading
{
  double mIntegrated = 0.0; // LUFS
  double mTruePeak = 0.0;   // linear, the larger channel
};

inline EbuReading MeasureWithLibebur128(const std::vector<double>& left,
                                        const std::vector<double>& right, unsigned sampleRate)
{
  EbuReading reading;
  ebur128_state* st = ebur128_init(2, sampleRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  // A failed init leaves both fields at 0.0, and 0.0 LUFS is also a possible loudness.
  if (!st)
    return reading;
  // The library takes interleaved frames. The count comes from left, so right needs at least as
  // many samples.
  std::vector<double> frames(left.size() * 2);
  for (size_t i = 0; i < left.size(); ++i)
  {
    frames[2 * i] = left[i];
    frames[2 * i + 1] = right[i];
  }
  ebur128_add_frames_double(st, frames.data(), left.size());
  ebur128_loudness_global(st, &reading.mIntegrated);
  double tp0 = 0.0, tp1 = 0.0;
  ebur128_true_peak(st, 0, &tp0);
  ebur128_true_peak(st, 1, &tp1);
  reading.mTruePeak = tp0 > tp1 ? tp0 : tp1;
  ebur128_destroy(&st);
  return reading;
}

} // namespace q3test
