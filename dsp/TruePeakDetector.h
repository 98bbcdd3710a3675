#pragma once

#include <cmath>
#include <cstdint>

// Inter-sample peak estimate of one channel by polyphase FIR oversampling:
// 4x with the BS.1770-4 Annex 2 filter up to 48 kHz, 2x with the product's own
// filter up to 96 kHz, the plain magnitude above. Never allocates.
struct TruePeakDetector
{
  static constexpr int32_t kTapCount = 48;
  // Two doubles side by side (SSE2 on the x86-64 baseline); lane k of an
  // accumulator is one output phase.
  typedef double Pair __attribute__((vector_size(16)));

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
      e = PhasePeakWith<4>(reinterpret_cast<const Pair*>(mPhaseCoeffs),
                           reinterpret_cast<Pair*>(mHistory), mIndex, x * mFactorScale);
    else if (mFactor == 2)
      e = PhasePeakWith<2>(reinterpret_cast<const Pair*>(mPhaseCoeffs),
                           reinterpret_cast<Pair*>(mHistory), mIndex, x * mFactorScale);
    else
      e = magnitude;
    // The sample itself takes the same gain as the phase outputs.
    mEstimate = (e > magnitude ? e : magnitude) * mGain;
    return mEstimate;
  }

  // Process over n samples: estimates[k] for x[k].
  void ProcessBlock(const double* x, double* estimates, int32_t n);

private:
  // Each phase sums its taps in this many interleaved partial sums, added at
  // the end: short dependency chains, results within 1e-12 of the plain
  // tap-by-tap sum.
  static constexpr int kPartialSums = 3;

  // Largest |y_j| over the F phases for a new scaled sample s, which joins
  // the history at the ring position before `index`.
  template <int F>
  static double PhasePeakWith(const Pair* c, Pair* history, int32_t& index, double s)
  {
    constexpr int taps = kTapCount / F;
    constexpr int pairs = F / 2;
    static_assert(taps % kPartialSums == 0);
    int32_t i = index - 1;
    if (i < 0)
      i += taps;
    index = i;
    const Pair sPair = {s, s};
    history[i] = sPair;
    history[i + taps] = sPair;
    const Pair* h = history + i;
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
