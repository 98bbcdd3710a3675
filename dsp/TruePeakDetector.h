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
  alignas(16) double mPhaseCoeffs[kTapCount] = {};
  // Scaled inputs, newest first from mIndex, each stored twice
  // (mIndex and mIndex + mTapsPerPhase) so a phase reads one straight run,
  // and each as a pair {s, s} so it multiplies two phases at once.
  alignas(16) double mHistory[4 * kTapCount] = {};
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
  // Two doubles side by side (SSE2 on the x86-64 baseline); lane k of an
  // accumulator is one output phase.
  typedef double Pair __attribute__((vector_size(16)));
  // Each phase sums its taps in this many interleaved partial sums, added at
  // the end: short dependency chains, results within 1e-12 of the plain
  // tap-by-tap sum.
  static constexpr int kPartialSums = 3;

  // Largest |y_j| over the F phases for a new sample x.
  template <int F>
  double PhasePeak(double x)
  {
    constexpr int taps = kTapCount / F;
    constexpr int pairs = F / 2;
    static_assert(taps % kPartialSums == 0);
    int32_t i = mIndex - 1;
    if (i < 0)
      i += taps;
    mIndex = i;
    const double s = x * mFactorScale;
    Pair* history = reinterpret_cast<Pair*>(mHistory);
    const Pair sPair = {s, s};
    history[i] = sPair;
    history[i + taps] = sPair;
    const Pair* h = history + i;
    const Pair* c = reinterpret_cast<const Pair*>(mPhaseCoeffs);
    Pair partial[kPartialSums][pairs] = {};
#pragma GCC unroll 24
    for (int m = 0; m < taps; m += kPartialSums) {
#pragma GCC unroll 3
      for (int q = 0; q < kPartialSums; ++q) {
#pragma GCC unroll 2
        for (int p = 0; p < pairs; ++p)
          partial[q][p] += c[(m + q) * pairs + p] * h[m + q];
      }
    }
    Pair y[pairs];
    for (int p = 0; p < pairs; ++p)
      y[p] = (partial[0][p] + partial[1][p]) + partial[2][p];
    double e = 0.0;
    for (int p = 0; p < pairs; ++p) {
      for (int k = 0; k < 2; ++k) {
        const double a = std::fabs(y[p][k]);
        if (a > e)
          e = a;
      }
    }
    return e;
  }
};
