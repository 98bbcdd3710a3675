/*
 * Sets up a line's two buffers and resets its smoother and crossfade; the target returns to 0, so
 * SetTargetDelay belongs after Init.
 */
#include "dsp/CrossfadeDelayLine.h"

#include <cmath>

#include "dsp/ZeroedBuffer.h"

bool CrossfadeDelayLine::Init(int32_t capacity, double sampleRate)
{
  mData = AllocateZeroed<double>(capacity);
  mCapacity = mData ? capacity : 0;
  mMaxDelay = mCapacity;
  mWriteIndex = 0;
  mTapValue = 0.0;
  const double fade = 0.2 * sampleRate;
  // NaN fails the range test too and gives 0; 48 kHz gives 9600.
  mFadeSetting = (fade >= 0.0 && fade < 2147483647.0) ? static_cast<int32_t>(fade) : 0;
  mFadeLength = mFadeSetting;
  // With the counter at 0, the first Advance flips to tap A.
  mActiveTap = 1;
  mFadeCounter = 0;
  mGainA = 0.0;
  mGainB = 1.0;
  mStepA = 0.0;
  mStepB = 0.0;
  mDelayA = 0;
  mDelayB = 0;
  mRequestedDelay = 0;
  mTargetDelay = 0;
  // Time constant mFadeSetting / 2 pi samples.
  mSmoothCoeff = std::exp(-2.0 * 3.141592653589793 / mFadeSetting);
  mSmoothGain = 1.0 - mSmoothCoeff;
  mSmoothedDelay = 0.0;
  mStepLength = 0;
  mStepSize = 0.0;
  mCycleGains = AllocateZeroed<double>(4 * int64_t{mCapacity});
  mCycleDelay = 0;
  // Tick tests only mData, so dropping it leaves a pass-through line.
  if (!mCycleGains)
  {
    mData.reset();
    mCapacity = mMaxDelay = 0;
  }
  return mData != nullptr;
}
