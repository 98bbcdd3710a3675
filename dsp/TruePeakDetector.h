#pragma once

#include <cmath>
#include <cstdint>

// Inter-sample peak estimate of one channel by polyphase FIR oversampling:
// 4x with the BS.1770-4 Annex 2 filter up to 48 kHz, 2x with the product's own
// filter up to 96 kHz, the plain magnitude above. Never allocates.
struct TruePeakDetector
{
  static constexpr int32_t kTapCount = 48;

  const double* mTable = nullptr; // prototype filter in use
  double mTapSum = 1.0;
  double mGain = 1.0; // 1 / mTapSum
  int32_t mFactor = 1;
  int32_t mTapCount = kTapCount;
  int32_t mTapsPerPhase = kTapCount; // 48 / mFactor
  // mPhaseCoeffs[m * F + j]: tap applied to s(n - m) by output phase j, that
  // is mTable[47 - j - m F]; laid out so the F phases run side by side.
  double mPhaseCoeffs[kTapCount] = {};
  // Scaled inputs, newest first from mIndex, each stored twice
  // (mIndex and mIndex + mTapsPerPhase) so a phase reads one straight run.
  double mHistory[2 * kTapCount] = {};
  int32_t mIndex = 0;
  double mEstimate = 0.0;
  double mFactorScale = 1.0;

  void Init(double sampleRate);
  void Reset();

  double Process(double x)
  {
    const double magnitude = std::fabs(x);
    double e;
    if (mFactor == 4)
      e = PhasePeak<4>(x);
    else if (mFactor == 2)
      e = PhasePeak<2>(x);
    else
      e = magnitude;
    // The sample itself takes the same gain as the phase outputs.
    mEstimate = (e > magnitude ? e : magnitude) * mGain;
    return mEstimate;
  }

private:
  // Largest |y_j| over the F phases for a new sample x; y_j sums its taps
  // from the newest sample back, one product at a time.
  template <int F>
  double PhasePeak(double x)
  {
    constexpr int taps = kTapCount / F;
    int32_t i = mIndex - 1;
    if (i < 0)
      i += taps;
    mIndex = i;
    const double s = x * mFactorScale;
    mHistory[i] = s;
    mHistory[i + taps] = s;
    const double* h = mHistory + i;
    double y[F] = {};
    for (int m = 0; m < taps; ++m)
      for (int j = 0; j < F; ++j)
        y[j] += mPhaseCoeffs[m * F + j] * h[m];
    double e = 0.0;
    for (int j = 0; j < F; ++j) {
      const double a = std::fabs(y[j]);
      if (a > e)
        e = a;
    }
    return e;
  }
};
