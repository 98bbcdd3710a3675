#pragma once

#include <cmath>
#include <cstdint>

// Inter-sample peak estimate of one channel by polyphase FIR oversampling:
// 4x with the BS.1770-4 Annex 2 filter up to 48 kHz, 2x with the product's own
// filter up to 96 kHz, the plain magnitude above. Never allocates.
//
// Each phase sums its taps one after another from the newest input back, as
// the plain polyphase sum does, and without fused multiply-adds, so every
// kernel gives the same bits. The kernels run several consecutive samples
// side by side (two per register on the x86-64 baseline, four where the CPU
// has AVX2), which needs no shuffles and no horizontal maximum.
struct TruePeakDetector
{
  static constexpr int32_t kTapCount = 48;
  static constexpr int32_t kMaxTapsPerPhase = kTapCount / 2;
  // Room for a stretch of new samples behind the history of one phase.
  static constexpr int32_t kLineLength = 256;

  const double* mTable = nullptr; // prototype filter in use
  double mTapSum = 1.0;
  double mGain = 1.0; // 1 / mTapSum
  int32_t mFactor = 1;
  int32_t mTapCount = kTapCount;
  int32_t mTapsPerPhase = kTapCount; // T = 48 / mFactor
  // mPhaseCoeffs[j * T + m]: tap applied to s(n - m) by output phase j, that
  // is mTable[47 - j - m F].
  double mPhaseCoeffs[kTapCount] = {};
  // Scaled inputs in time order; the newest is at mFill - 1 and the T - 1
  // before it are the history a new sample needs. When the line is full the
  // history moves back to the front.
  alignas(32) double mLine[kLineLength] = {};
  int32_t mFill = 0;
  double mEstimate = 0.0;
  double mFactorScale = 1.0;
  // Four samples per register (AVX2, chosen at Init when the CPU has it)
  // instead of two. Both give the same results.
  bool mWide = false;

  void Init(double sampleRate);
  void Reset();

  double Process(double x)
  {
    double estimate;
    ProcessBlock(&x, &estimate, 1);
    return estimate;
  }

  // Process over n samples: estimates[k] for x[k] (x may be estimates).
  void ProcessBlock(const double* x, double* estimates, int32_t n);

  // Whether this CPU runs the wide kernel.
  static bool WideKernelAvailable();
};
