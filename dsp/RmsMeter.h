#pragma once

#include <cstdint>
#include <memory>

#include "dsp/MeanSquareRing.h"
#include "dsp/Relaxed.h"

// Unweighted mean-square meter: the plain mean of every power since the last
// reset ("RMS IL") and the largest mean over a sliding window ("RMS SL Max").
struct RmsMeter : MeanSquareRing
{
  double mSampleRate = 0.0;
  int32_t mCapacity = 0; // the ring's size; mLength is the window's
  double mTotalPower = 0.0;
  // 64-bit: a 32-bit count overflows after 12.4 hours at 48 kHz.
  int64_t mSampleCount = 0;
  Relaxed<double> mMeanPower; // read by the readouts
  double mMinWindowMs = 0.0;
  double mMaxWindowMs = 0.0;
  double mWindowMs = 0.0;
  double mOverlap = 0.75;

  // Sizes the ring for the longest window; the window starts at the shortest.
  bool Init(double minWindowMs, double maxWindowMs, double sampleRate);
  // Ignored when unchanged or outside [min, max]; otherwise resets the meter.
  void SetWindowMs(double ms);
  void Reset();

  void AddPower(double x)
  {
    if (mLength < 1)
      return;
    const int32_t n = mLength;
    const bool wrapped = PushPower(*this, x);
    mTotalPower += x;
    ++mSampleCount;
    ++mCount;
    bool checkBlock = mFull != 0;
    if (!mFull)
    {
      mBlockReady = 0;
      mBlockMean = mSum / n;
      if (mBlockMean > mMaxBlockPower)
        mMaxBlockPower = mBlockMean;
      if (wrapped)
      {
        mFull = 1;
        checkBlock = true;
      }
    }
    if (checkBlock)
    {
      mBlockReady = 0;
      DropLeaving(*this);
      if (static_cast<double>(mCount) > (1.0 - mOverlap) * n)
      {
        mBlockMean = mSum / n;
        if (mBlockMean > mMaxBlockPower)
          mMaxBlockPower = mBlockMean;
        mBlockReady = 1;
        mCount = 0;
      }
    }
    mMeanPower = mTotalPower / static_cast<double>(mSampleCount);
  }
};
