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
