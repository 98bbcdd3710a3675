#include "dsp/TruePeakDetector.h"

#include "dsp/TruePeakTables.h"

void TruePeakDetector::Init(double sampleRate)
{
  mTapCount = kTapCount;
  const double r = std::trunc(sampleRate);
  if (r <= 48000.0) {
    mFactor = 4;
    mTable = kTruePeakCoeffs4x;
  } else if (r <= 96000.0) {
    mFactor = 2;
    mTable = kTruePeakCoeffs2x;
  } else {
    mFactor = 1;
    mTable = kTruePeakCoeffs2x; // not read at 1x
  }
  if (mFactor > 1) {
    double sum = 0.0;
    for (int k = 0; k < kTapCount; ++k)
      sum += mTable[k];
    mTapSum = sum;
    mGain = 1.0 / sum;
  } else {
    mTapSum = 1.0;
    mGain = 1.0;
  }
  mTapsPerPhase = kTapCount / mFactor;
  for (int m = 0; m < mTapsPerPhase; ++m)
    for (int j = 0; j < mFactor; ++j)
      mPhaseCoeffs[m * mFactor + j] = mTable[kTapCount - 1 - j - m * mFactor];
  mFactorScale = mFactor;
  Reset();
}

void TruePeakDetector::Reset()
{
  mIndex = 0;
  for (double& h : mHistory)
    h = 0.0;
  mEstimate = 0.0;
}

void TruePeakDetector::ProcessBlock(const double* x, double* estimates, int32_t n)
{
  if (mFactor != 4 && mFactor != 2) {
    for (int32_t k = 0; k < n; ++k)
      estimates[k] = Process(x[k]);
    return;
  }
  // The taps copied to the stack and the ring position held in a local: the
  // history stores cannot alias them, so the loop reloads nothing.
  Pair taps[kTapCount / 2];
  const Pair* own = reinterpret_cast<const Pair*>(mPhaseCoeffs);
  for (int k = 0; k < kTapCount / 2; ++k)
    taps[k] = own[k];
  Pair* history = reinterpret_cast<Pair*>(mHistory);
  int32_t index = mIndex;
  const double scale = mFactorScale, gain = mGain;
  double estimate = mEstimate;
  for (int32_t k = 0; k < n; ++k) {
    const double magnitude = std::fabs(x[k]);
    const double e = mFactor == 4 ? PhasePeakWith<4>(taps, history, index, x[k] * scale)
                                  : PhasePeakWith<2>(taps, history, index, x[k] * scale);
    estimate = (e > magnitude ? e : magnitude) * gain;
    estimates[k] = estimate;
  }
  mIndex = index;
  mEstimate = estimate;
}
